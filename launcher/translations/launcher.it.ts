<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Tutti i diritti riservati.&lt;/p&gt;&lt;p&gt;Questo programma utilizza la libreria Qt, distribuita con licenza GNU Lesser General Public License versione 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Il codice sorgente di Qt è disponibile all’indirizzo &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>Informazioni sul launcher di Korvane Online</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Mostra versione, copyright e licenze del launcher</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Sito web di Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Apre la pagina nel tuo browser</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Altre azioni nel menu contestuale (tasto Menu).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Libreria: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Sposta…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Metti in pausa il download</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Riprendi il download</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Disinstalla</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Verifica file</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Il launcher non è riuscito a connettersi ai server di Korvane Online. Controlla la connessione a Internet e riprova.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Errore di connessione</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Errore critico</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Il launcher non è riuscito ad accedere ai propri file sul disco e verrà chiuso. Dettagli: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>Lo spazio libero su disco non è sufficiente per installare %1. Libera spazio e riprova.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Il download di %1 non è riuscito. Controlla la connessione a Internet e riprova.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Errore di download</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Installazione non riuscita</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Korvane Online è in manutenzione. Torna più tardi.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>È in corso lo spostamento di un'altra installazione. Riprova al termine.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>Impossibile spostare %1 in %2. Rimane dov'era.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 richiede %2 di spazio libero su %3, ma ne sono liberi solo %4. Non è stato modificato nulla. Libera spazio e riprova.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Il client di gioco che ha richiesto l’aggiornamento non è stato trovato tra i pacchetti di questo launcher. Aggiorna il gioco dalla finestra del launcher.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Aggiornamento non possibile</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>Il server proxy %1 richiede un nome utente e una password, oppure non ha accettato quelli forniti. Controlla le impostazioni del proxy.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Impossibile raggiungere il server proxy %1. Controlla le impostazioni del proxy e la connessione di rete.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Il launcher è stato aggiornato ma non è riuscito a riavviarsi. Avvialo di nuovo: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Riprova</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Non è stato possibile verificare i file di %1. Riprova; se il problema persiste, reinstalla il gioco.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>Non è stato possibile installare %1: impossibile scrivere il file %2. Chiudi qualsiasi programma che lo stia usando (ad esempio il gioco), verifica che la sua cartella sia scrivibile e riprova.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Fine prevista tra %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Manutenzione programmata:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>Informazioni</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>In %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Non disponibile</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Spostamento…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Messa in pausa…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Analisi…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Verifica…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Scrittura…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Limite di velocità del download</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Nessun limite</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Impossibile scrivere la segnalazione del problema in %1: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Segnalazione del problema non salvata</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Aggiungi una libreria…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Avvia dopo l’aggiornamento</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Indietro</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Apre le impostazioni del launcher</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Lingua</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Installa i nuovi giochi in</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Metti in pausa tutti i download</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Segnala un problema</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Salva un file con il registro, la versione del launcher, il sondaggio hardware e le impostazioni (senza dati dell&apos;account) da allegare a una richiesta di assistenza e ne apre la cartella</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Impostazioni</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Unisciti a noi su Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Seguici su Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Seguici su Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Seguici su Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Guardaci su YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Fai clic per scaricare</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Impossibile determinare lo stato del pacchetto</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Non disponibile: la libreria %1 non è stata trovata. Collega la sua unità.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Pronto per giocare</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Dimensione: %1 · Libero sull’unità: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Aggiornamento disponibile – fai clic per aggiornare</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Vuoi davvero disinstallare %1? I suoi file verranno eliminati dal computer.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>Non è stato possibile rimuovere completamente %1: alcuni dei suoi file sono in uso o non possono essere eliminati. Chiudi i programmi che potrebbero usarli e riprova; il registro del launcher elenca ciò che è rimasto.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Sì</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Precaricamento…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Pronto per
%1</translation>
    </message>
</context>
</TS>
