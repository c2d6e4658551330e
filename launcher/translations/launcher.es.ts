<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Todos los derechos reservados.&lt;/p&gt;&lt;p&gt;Este programa utiliza la biblioteca Qt, con licencia GNU Lesser General Public License versión 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;El código fuente de Qt está disponible en &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>Acerca del launcher de Korvane Online</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Muestra la versión, los derechos de autor y las licencias del launcher</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Sitio web de Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Abre la página en tu navegador web</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Más acciones en el menú contextual (tecla Menú).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Biblioteca: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Mover…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>Pausar la descarga</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Reanudar la descarga</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Desinstalar</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Verificar archivos</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>El launcher no ha podido conectarse a los servidores de Korvane Online. Comprueba tu conexión a internet e inténtalo de nuevo.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Error de conexión</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Error crítico</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>El launcher no ha podido acceder a sus archivos en el disco y se cerrará. Detalles: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>No hay suficiente espacio libre en el disco para instalar %1. Libera espacio e inténtalo de nuevo.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>No se ha podido descargar %1. Comprueba tu conexión a internet e inténtalo de nuevo.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Error de descarga</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Error de instalación</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Korvane Online está en mantenimiento. Vuelve más tarde.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Se está moviendo otra instalación. Inténtalo de nuevo cuando haya terminado.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>No se pudo mover %1 a %2. Se queda donde estaba.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 necesita %2 de espacio libre en %3, pero solo hay %4 libres. No se ha cambiado nada. Libera espacio e inténtalo de nuevo.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>No se ha encontrado entre los paquetes de este launcher el cliente del juego que ha solicitado la actualización. Actualiza el juego desde la ventana del launcher.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>No se puede actualizar</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>El servidor proxy %1 pide un nombre de usuario y una contraseña, o no ha aceptado los indicados. Comprueba la configuración del proxy.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>No se ha podido conectar con el servidor proxy %1. Comprueba la configuración del proxy y tu conexión de red.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>El launcher se ha actualizado, pero no ha podido reiniciarse. Vuelve a iniciarlo: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>No se han podido verificar los archivos de %1. Inténtalo de nuevo; si el problema persiste, reinstala el juego.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>No se ha podido instalar %1: no se ha podido escribir el archivo %2. Cierra cualquier programa que lo esté usando (como el juego), comprueba que se puede escribir en su carpeta e inténtalo de nuevo.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Fin estimado en %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Mantenimiento programado:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>A %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>No disponible</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Moviendo…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Pausando…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Analizando…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Verificando…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Escribiendo…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Límite de velocidad de descarga</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Sin límite</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>No se pudo escribir el informe del problema en %1: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Informe del problema no guardado</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Añadir una biblioteca…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Iniciar tras actualizar</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Volver</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Abre los ajustes del launcher</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Instalar juegos nuevos en</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Pausar todas las descargas</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Informar de un problema</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Guarda un archivo con el registro, la versión del launcher, la encuesta de hardware y los ajustes (sin datos de la cuenta) para adjuntarlo a una solicitud de soporte, y abre su carpeta</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Únete a nosotros en Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Síguenos en Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Síguenos en Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Síguenos en Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Míranos en YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Haz clic para descargar</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>No se ha podido determinar el estado del paquete</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>No disponible: no se encuentra la biblioteca %1. Conecta su unidad.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Listo para jugar</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Tamaño: %1 · Libre en la unidad: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Actualización disponible: haz clic para actualizar</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>¿Seguro que quieres desinstalar %1? Sus archivos se eliminarán de tu ordenador.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>%1 no se pudo eliminar por completo: algunos de sus archivos están en uso o no se pueden borrar. Cierra los programas que puedan estar usándolos y vuelve a intentarlo; el registro del launcher indica lo que queda.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>No</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Precargando…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Listo para el
%1</translation>
    </message>
</context>
</TS>
