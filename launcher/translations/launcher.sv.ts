<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Alla rättigheter förbehållna.&lt;/p&gt;&lt;p&gt;Programmet använder verktygslådan Qt, licensierad under GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Källkoden till Qt finns på &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>Om startprogrammet för Korvane Online</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Visar startprogrammets version, upphovsrätt och licenser</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Halvrins webbplats</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Öppnar sidan i din webbläsare</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Fler åtgärder i snabbmenyn (menytangenten).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Bibliotek: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Flytta…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Pausa nedladdningen</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Återuppta nedladdningen</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Avinstallera</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Verifiera filer</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Startprogrammet kunde inte ansluta till Korvane Onlines servrar. Kontrollera din internetanslutning och försök igen.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Anslutningsfel</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Allvarligt fel</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Startprogrammet kunde inte komma åt sina filer på disken och avslutas nu. Detaljer: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>Det finns inte tillräckligt med ledigt diskutrymme för att installera %1. Frigör utrymme och försök igen.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Nedladdningen av %1 misslyckades. Kontrollera din internetanslutning och försök igen.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Nedladdningsfel</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Installationen misslyckades</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Korvane Online genomgår underhåll. Kom tillbaka senare.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>En annan installation flyttas just nu. Försök igen när det är klart.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>%1 kunde inte flyttas till %2. Det ligger kvar där det var.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 behöver %2 ledigt utrymme på %3, men bara %4 är ledigt där. Ingenting har ändrats. Frigör utrymme och försök igen.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Spelklienten som begärde en uppdatering hittades inte bland startprogrammets paket. Uppdatera spelet från startprogrammets fönster.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Uppdatering inte möjlig</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>Proxyservern %1 kräver ett användarnamn och ett lösenord, eller godtog inte de angivna. Kontrollera proxyinställningarna.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Det gick inte att nå proxyservern %1. Kontrollera proxyinställningarna och din nätverksanslutning.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Startprogrammet har uppdaterats men kunde inte starta om. Starta det igen: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Försök igen</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Filerna i %1 kunde inte verifieras. Försök igen; om problemet kvarstår, installera om spelet.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>%1 kunde inte installeras: filen %2 kunde inte skrivas. Stäng alla program som använder den (till exempel spelet), kontrollera att det går att skriva i dess mapp och försök igen.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Beräknat slut om %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Planerat underhåll:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>Om</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>Till %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Inte tillgängligt</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Flyttar…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Pausar …</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Skannar…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Verifierar…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Skriver…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Hastighetsgräns för nedladdning</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Ingen gräns</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Problemrapporten kunde inte skrivas till %1: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Problemrapporten sparades inte</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Lägg till ett bibliotek…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Starta efter uppdatering</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Tillbaka</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Öppnar startprogrammets inställningar</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Språk</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Installera nya spel i</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Pausa alla nedladdningar</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Rapportera ett problem</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Sparar en fil med loggen, startprogrammets version, maskinvaruenkäten och inställningarna (utan kontouppgifter) att bifoga till en supportförfrågan, och öppnar dess mapp</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Inställningar</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Gå med oss på Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Följ oss på Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Följ oss på Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Följ oss på Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Se oss på YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Klicka för att ladda ned</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Paketets status kunde inte fastställas</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Inte tillgängligt: biblioteket %1 hittas inte. Anslut dess enhet.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Redo att spela</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Storlek: %1 · Ledigt på enheten: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Uppdatering tillgänglig – klicka för att uppdatera</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Vill du verkligen avinstallera %1? Filerna tas bort från datorn.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>%1 kunde inte tas bort helt: några av filerna används eller kan inte raderas. Stäng programmen som kan använda dem och försök igen; launcherns logg listar det som finns kvar.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Nej</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Förhandsladdar…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Redo för
%1</translation>
    </message>
</context>
</TS>
