<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Усі права захищено.&lt;/p&gt;&lt;p&gt;Ця програма використовує бібліотеку Qt, що поширюється за ліцензією GNU Lesser General Public License версії 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Вихідний код Qt доступний за адресою &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>Про лаунчер Korvane Online</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Показує версію, авторські права та ліцензії лаунчера</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Вебсайт Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Відкриває сторінку у вебпереглядачі</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Інші дії в контекстному меню (клавіша Menu).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Бібліотека: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Перемістити…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Призупинити завантаження</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Відновити завантаження</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Видалити</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Перевірити файли</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Лаунчеру не вдалося з’єднатися із серверами Korvane Online. Перевірте підключення до інтернету та спробуйте ще раз.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Помилка з’єднання</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Критична помилка</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Лаунчер не зміг отримати доступ до своїх файлів на диску і зараз закриється. Подробиці: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>Недостатньо вільного місця на диску для встановлення %1. Звільніть місце та спробуйте ще раз.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Не вдалося завантажити %1. Перевірте підключення до інтернету та спробуйте ще раз.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Помилка завантаження</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Помилка встановлення</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Korvane Online на технічному обслуговуванні. Поверніться пізніше.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Інша інсталяція зараз переміщується. Спробуйте знову, коли це завершиться.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>Не вдалося перемістити %1 до %2. Інсталяція лишилася на попередньому місці.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>Для %1 потрібно %2 вільного місця на %3, але там вільно лише %4. Нічого не змінено. Звільніть місце та спробуйте ще раз.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Ігровий клієнт, який запитав оновлення, не знайдено серед пакетів цього лаунчера. Оновіть гру через вікно лаунчера.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Оновлення неможливе</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>Проксі-сервер %1 вимагає ім&apos;я користувача та пароль або не прийняв указані. Перевірте налаштування проксі.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Не вдалося під&apos;єднатися до проксі-сервера %1. Перевірте налаштування проксі та мережеве підключення.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Лаунчер оновлено, але він не зміг перезапуститися. Будь ласка, запустіть його знову: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Спробувати ще раз</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Не вдалося перевірити файли %1. Спробуйте ще раз; якщо проблема не зникне, перевстановіть гру.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>Не вдалося встановити %1: не вдалося записати файл %2. Закрийте всі програми, які його використовують (наприклад, гру), переконайтеся, що в його папку дозволено запис, і спробуйте ще раз.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Орієнтовне завершення через %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Заплановане обслуговування:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>Про програму</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>До %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Недоступно</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Переміщення…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Призупинення…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Аналіз…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Перевірка…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Запис…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Обмеження швидкості завантаження</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Без обмеження</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Не вдалося записати звіт про проблему до %1: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Звіт про проблему не збережено</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Додати бібліотеку…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Запуск після оновлення</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Відкриває налаштування лаунчера</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Мова</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Встановлювати нові ігри до</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Призупинити всі завантаження</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Повідомити про проблему</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Зберігає один файл із журналом, версією лаунчера, опитуванням обладнання та налаштуваннями (без даних облікового запису) для запиту до підтримки й відкриває його теку</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Налаштування</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Приєднуйтеся до нас у Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Стежте за нами у Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Стежте за нами в Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Стежте за нами у Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Дивіться нас на YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Натисніть, щоб завантажити</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Не вдалося визначити стан пакета</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Недоступно: бібліотеку %1 не знайдено. Під'єднайте її диск.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Готово до гри</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Розмір: %1 · Вільно на диску: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Доступне оновлення – натисніть, щоб оновити</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Ви справді бажаєте видалити %1? Його файли буде видалено з комп’ютера.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>Не вдалося повністю видалити %1: деякі файли використовуються або їх неможливо видалити. Закрийте програми, які можуть їх використовувати, і спробуйте ще раз; у журналі лаунчера перелічено те, що залишилося.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Ні</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Так</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Передзавантаження…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Готово до
%1</translation>
    </message>
</context>
</TS>
