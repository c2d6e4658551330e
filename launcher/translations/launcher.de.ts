<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Alle Rechte vorbehalten.&lt;/p&gt;&lt;p&gt;Dieses Programm verwendet das Qt-Toolkit, lizenziert unter der GNU Lesser General Public License Version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Der Quellcode von Qt ist erhältlich unter &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>Über den Korvane Online Launcher</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Zeigt Version, Urheberrecht und Lizenzen des Launchers</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Website von Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Öffnet die Seite in deinem Webbrowser</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Weitere Aktionen im Kontextmenü (Menütaste).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Bibliothek: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Verschieben…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Download pausieren</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Download fortsetzen</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Dateien überprüfen</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Der Launcher konnte keine Verbindung zu den Servern von Korvane Online herstellen. Bitte überprüfe deine Internetverbindung und versuche es erneut.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Verbindungsfehler</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Kritischer Fehler</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Der Launcher konnte nicht auf seine Dateien zugreifen und wird jetzt beendet. Details: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>Es ist nicht genug Speicherplatz frei, um %1 zu installieren. Bitte gib Speicherplatz frei und versuche es erneut.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Der Download von %1 ist fehlgeschlagen. Bitte überprüfe deine Internetverbindung und versuche es erneut.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Downloadfehler</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Installation fehlgeschlagen</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Korvane Online wird gerade gewartet. Bitte schau später wieder vorbei.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Eine andere Installation wird gerade verschoben. Versuche es erneut, wenn das abgeschlossen ist.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>%1 konnte nicht nach %2 verschoben werden. Es bleibt, wo es war.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 benötigt %2 freien Speicherplatz auf %3, dort sind aber nur %4 frei. Es wurde nichts verändert. Bitte gib Speicherplatz frei und versuche es erneut.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Der Spielclient, der eine Aktualisierung angefordert hat, wurde unter den Paketen dieses Launchers nicht gefunden. Bitte aktualisiere das Spiel über das Launcher-Fenster.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Aktualisierung nicht möglich</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>Der Proxyserver %1 verlangt einen Benutzernamen und ein Passwort oder hat die angegebenen nicht akzeptiert. Bitte überprüfe die Proxy-Einstellungen.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Der Proxyserver %1 ist nicht erreichbar. Bitte überprüfe die Proxy-Einstellungen und deine Netzwerkverbindung.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Der Launcher wurde aktualisiert, konnte sich aber nicht neu starten. Bitte starte ihn erneut: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Die Dateien von %1 konnten nicht überprüft werden. Bitte versuche es erneut; falls das Problem bestehen bleibt, installiere das Spiel neu.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>%1 konnte nicht installiert werden: Die Datei %2 konnte nicht geschrieben werden. Bitte schließe alle Programme, die sie verwenden (etwa das Spiel), prüfe, ob in ihren Ordner geschrieben werden darf, und versuche es erneut.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Voraussichtliches Ende in %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Geplante Wartung:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>Nach %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Nicht verfügbar</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Wird verschoben…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Wird pausiert …</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Analyse…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Prüfung…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Schreiben…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Begrenzung der Download-Geschwindigkeit</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Keine Begrenzung</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Der Problembericht konnte nicht in %1 geschrieben werden: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Problembericht nicht gespeichert</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Bibliothek hinzufügen…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Nach Update starten</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Öffnet die Einstellungen des Launchers</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Neue Spiele installieren in</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Alle Downloads pausieren</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Problem melden</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Speichert eine Datei mit dem Protokoll, der Launcher-Version, der Hardware-Umfrage und den Einstellungen (ohne Kontodaten) für eine Support-Anfrage und öffnet ihren Ordner</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Besuche uns auf Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Folge uns auf Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Folge uns auf Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Folge uns auf Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Schau uns auf YouTube zu</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Zum Herunterladen klicken</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Der Status des Pakets konnte nicht ermittelt werden</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Nicht verfügbar: Die Bibliothek %1 wurde nicht gefunden. Schließe ihr Laufwerk an.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Bereit zum Spielen</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Größe: %1 · Frei auf dem Laufwerk: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Update verfügbar – zum Aktualisieren klicken</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Möchtest du %1 wirklich deinstallieren? Die Dateien werden von deinem Computer gelöscht.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>%1 konnte nicht vollständig entfernt werden: Einige Dateien werden gerade verwendet oder können nicht gelöscht werden. Schließe die Programme, die sie verwenden könnten, und versuche es erneut; das Protokoll des Launchers listet auf, was übrig ist.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Vorladen …
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Bereit für
%1</translation>
    </message>
</context>
</TS>
