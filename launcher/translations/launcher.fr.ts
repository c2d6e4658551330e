<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Tous droits réservés.&lt;/p&gt;&lt;p&gt;Ce programme utilise la bibliothèque Qt, distribuée sous licence GNU Lesser General Public License version 3 : &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Le code source de Qt est disponible à l’adresse &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>À propos du lanceur Korvane Online</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Affiche la version, les droits d&apos;auteur et les licences du launcher</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Site web de Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Ouvre la page dans ton navigateur web</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Autres actions dans le menu contextuel (touche Menu).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Bibliothèque : %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Déplacer…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Mettre le téléchargement en pause</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Reprendre le téléchargement</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Désinstaller</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Vérifier les fichiers</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Le lanceur n’a pas pu se connecter aux serveurs de Korvane Online. Vérifiez votre connexion Internet et réessayez.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Erreur de connexion</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Erreur critique</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Le lanceur n’a pas pu accéder à ses fichiers sur votre disque et va maintenant se fermer. Détails : %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>L’espace disque disponible est insuffisant pour installer %1. Libérez de l’espace et réessayez.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Le téléchargement de %1 a échoué. Vérifiez votre connexion Internet et réessayez.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Erreur de téléchargement</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Échec de l’installation</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Korvane Online est en cours de maintenance. Revenez un peu plus tard.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Une autre installation est en cours de déplacement. Réessaie quand elle sera terminée.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>Impossible de déplacer %1 vers %2. Il reste à son emplacement.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 a besoin de %2 d’espace libre sur %3, mais seuls %4 y sont disponibles. Rien n’a été modifié. Libérez de l’espace et réessayez.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Le client de jeu qui a demandé une mise à jour est introuvable parmi les paquets de ce lanceur. Mettez le jeu à jour depuis la fenêtre du lanceur.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Mise à jour impossible</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>Le serveur proxy %1 demande un nom d&apos;utilisateur et un mot de passe, ou n&apos;a pas accepté ceux fournis. Vérifiez les paramètres du proxy.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Le serveur proxy %1 est injoignable. Vérifiez les paramètres du proxy et votre connexion réseau.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Le lanceur a été mis à jour mais n’a pas pu redémarrer. Veuillez le relancer : %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Les fichiers de %1 n’ont pas pu être vérifiés. Réessayez ; si le problème persiste, réinstallez le jeu.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>Impossible d’installer %1 : le fichier %2 n’a pas pu être écrit. Fermez tout programme qui l’utilise (comme le jeu), vérifiez que son dossier est accessible en écriture et réessayez.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Fin estimée dans %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Maintenance prévue :</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>Vers %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Non disponible</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Déplacement…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Mise en pause…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Analyse…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Contrôle…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Écriture…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Limite de vitesse de téléchargement</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Aucune limite</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Le rapport de problème n&apos;a pas pu être écrit dans %1 : %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Rapport de problème non enregistré</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Ajouter une bibliothèque…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Lancer après mise à jour</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Ouvre les paramètres du launcher</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Langue</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Installer les nouveaux jeux dans</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Suspendre tous les téléchargements</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Signaler un problème</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Enregistre un fichier avec le journal, la version du launcher, l&apos;enquête matérielle et les paramètres (sans données de compte) à joindre à une demande d&apos;assistance, puis ouvre son dossier</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Rejoignez-nous sur Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Suivez-nous sur Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Suivez-nous sur Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Suivez-nous sur Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Regardez nos vidéos sur YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Cliquez pour télécharger</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>L’état du paquet n’a pas pu être déterminé</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Non disponible : la bibliothèque %1 est introuvable. Connecte son disque.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Prêt à jouer</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Taille : %1 · Libre sur le disque : %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Mise à jour disponible – cliquez pour mettre à jour</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Voulez-vous vraiment désinstaller %1 ? Ses fichiers seront supprimés de votre ordinateur.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>%1 n'a pas pu être entièrement supprimé : certains de ses fichiers sont utilisés ou ne peuvent pas être effacés. Fermez les programmes qui pourraient les utiliser et réessayez ; le journal du launcher indique ce qui reste.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Oui</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Préchargement…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Prêt pour le
%1</translation>
    </message>
</context>
</TS>
