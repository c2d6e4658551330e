<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Все права защищены.&lt;/p&gt;&lt;p&gt;Эта программа использует библиотеку Qt, распространяемую по лицензии GNU Lesser General Public License версии 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Исходный код Qt доступен по адресу &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>О лаунчере Korvane Online</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Показывает версию, авторские права и лицензии лаунчера</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Сайт Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Открывает страницу в браузере</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Другие действия в контекстном меню (клавиша Menu).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Библиотека: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Переместить…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Приостановить загрузку</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Возобновить загрузку</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Удалить</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Проверить файлы</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Лаунчеру не удалось подключиться к серверам Korvane Online. Проверьте подключение к интернету и повторите попытку.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Ошибка соединения</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Критическая ошибка</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Лаунчеру не удалось получить доступ к своим файлам на диске, и он будет закрыт. Подробности: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>Недостаточно свободного места на диске для установки %1. Освободите место и повторите попытку.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Не удалось загрузить %1. Проверьте подключение к интернету и повторите попытку.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Ошибка загрузки</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Ошибка установки</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>На Korvane Online идут технические работы. Загляните позже.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Другая установка сейчас перемещается. Повторите попытку, когда это завершится.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>Не удалось переместить %1 в %2. Установка осталась на прежнем месте.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>Для %1 нужно %2 свободного места на %3, но там свободно только %4. Ничего не изменено. Освободите место и повторите попытку.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Игровой клиент, запросивший обновление, не найден среди пакетов этого лаунчера. Обновите игру через окно лаунчера.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Обновление невозможно</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>Прокси-сервер %1 требует имя пользователя и пароль или не принял указанные. Проверьте настройки прокси.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Не удалось подключиться к прокси-серверу %1. Проверьте настройки прокси и сетевое подключение.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Лаунчер обновлён, но не смог перезапуститься. Пожалуйста, запустите его снова: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Не удалось проверить файлы %1. Повторите попытку; если проблема сохранится, переустановите игру.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>Не удалось установить %1: не удалось записать файл %2. Закройте все программы, которые его используют (например, игру), убедитесь, что в его папку разрешена запись, и повторите попытку.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Ориентировочное окончание через %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Плановые технические работы:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>В %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Недоступно</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Перемещение…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Приостановка…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Анализ…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Проверка…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Запись…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Ограничение скорости загрузки</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Без ограничения</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Не удалось записать отчёт о проблеме в %1: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Отчёт о проблеме не сохранён</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Добавить библиотеку…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Запуск после обновления</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Открывает настройки лаунчера</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Устанавливать новые игры в</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Приостановить все загрузки</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Сообщить о проблеме</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Сохраняет один файл с журналом, версией лаунчера, опросом оборудования и настройками (без данных учётной записи) для обращения в поддержку и открывает его папку</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Присоединяйтесь к нам в Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Следите за нами в Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Следите за нами в Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Следите за нами в Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Смотрите нас на YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Нажмите, чтобы скачать</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Не удалось определить состояние пакета</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Недоступно: библиотека %1 не найдена. Подключите её диск.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Готово к игре</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Размер: %1 · Свободно на диске: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Доступно обновление – нажмите, чтобы обновить</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Вы действительно хотите удалить %1? Его файлы будут удалены с компьютера.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>Не удалось полностью удалить %1: некоторые файлы используются или не могут быть удалены. Закройте программы, которые могут их использовать, и попробуйте снова; в журнале лаунчера перечислено, что осталось.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Предзагрузка…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Готово к
%1</translation>
    </message>
</context>
</TS>
