<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Wszelkie prawa zastrzeżone.&lt;/p&gt;&lt;p&gt;Ten program korzysta z biblioteki Qt udostępnianej na licencji GNU Lesser General Public License w wersji 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Kod źródłowy Qt jest dostępny pod adresem &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>O programie Korvane Online Launcher</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Pokazuje wersję, prawa autorskie i licencje launchera</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Strona Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Otwiera stronę w przeglądarce</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Więcej działań w menu kontekstowym (klawisz Menu).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Biblioteka: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Przenieś…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Wstrzymaj pobieranie</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Wznów pobieranie</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Odinstaluj</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Sprawdź pliki</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Launcher nie mógł połączyć się z serwerami Korvane Online. Sprawdź połączenie z internetem i spróbuj ponownie.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Błąd połączenia</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Błąd krytyczny</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Launcher nie uzyskał dostępu do swoich plików na dysku i zostanie teraz zamknięty. Szczegóły: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>Za mało wolnego miejsca na dysku, aby zainstalować %1. Zwolnij trochę miejsca i spróbuj ponownie.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Pobieranie %1 nie powiodło się. Sprawdź połączenie z internetem i spróbuj ponownie.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Błąd pobierania</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Instalacja nie powiodła się</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Trwa przerwa techniczna w Korvane Online. Wróć później.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Trwa przenoszenie innej instalacji. Spróbuj ponownie, gdy się zakończy.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>Nie udało się przenieść %1 do %2. Pozostaje tam, gdzie był.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 potrzebuje %2 wolnego miejsca na %3, a wolne jest tylko %4. Nic nie zostało zmienione. Zwolnij trochę miejsca i spróbuj ponownie.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Klient gry, który zażądał aktualizacji, nie został znaleziony wśród pakietów tego launchera. Zaktualizuj grę z poziomu okna launchera.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Aktualizacja niemożliwa</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>Serwer proxy %1 wymaga nazwy użytkownika i hasła albo nie zaakceptował podanych. Sprawdź ustawienia proxy.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Nie można połączyć się z serwerem proxy %1. Sprawdź ustawienia proxy i połączenie sieciowe.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Launcher został zaktualizowany, ale nie mógł uruchomić się ponownie. Uruchom go jeszcze raz: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Spróbuj ponownie</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Nie udało się zweryfikować plików %1. Spróbuj ponownie; jeśli problem się powtórzy, zainstaluj grę ponownie.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>Nie udało się zainstalować %1: nie można zapisać pliku %2. Zamknij wszystkie programy, które go używają (np. grę), sprawdź, czy jego folder jest zapisywalny, i spróbuj ponownie.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Przewidywany koniec za %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Zaplanowana przerwa techniczna:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>O programie</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>Do %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Niedostępne</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Przenoszenie…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Wstrzymywanie…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Skanowanie…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Sprawdzanie…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Zapisywanie…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Limit prędkości pobierania</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Bez limitu</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Nie udało się zapisać raportu o problemie w %1: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Nie zapisano raportu o problemie</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Dodaj bibliotekę…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Uruchom po aktualizacji</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Wstecz</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Otwiera ustawienia launchera</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Język</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Instaluj nowe gry w</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Wstrzymaj wszystkie pobierania</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Zgłoś problem</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Zapisuje jeden plik z dziennikiem, wersją launchera, ankietą sprzętową i ustawieniami (bez danych konta) do dołączenia do zgłoszenia pomocy technicznej i otwiera jego folder</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Ustawienia</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Dołącz do nas na Discordzie</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Obserwuj nas na Facebooku</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Obserwuj nas na Instagramie</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Obserwuj nas na Twitterze</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Oglądaj nas na YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Kliknij, aby pobrać</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Nie udało się ustalić stanu pakietu</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Niedostępne: nie znaleziono biblioteki %1. Podłącz jej dysk.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Gotowe do gry</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Rozmiar: %1 · Wolne na dysku: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Dostępna aktualizacja – kliknij, aby zaktualizować</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Czy na pewno chcesz odinstalować %1? Jego pliki zostaną usunięte z komputera.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>Nie udało się całkowicie usunąć %1: niektóre pliki są w użyciu lub nie można ich usunąć. Zamknij programy, które mogą z nich korzystać, i spróbuj ponownie; dziennik launchera wymienia to, co zostało.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Nie</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Tak</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Wstępne pobieranie…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Gotowe na
%1</translation>
    </message>
</context>
</TS>
