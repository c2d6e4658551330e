<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Todos os direitos reservados.&lt;/p&gt;&lt;p&gt;Este programa utiliza a biblioteca Qt, licenciada nos termos da GNU Lesser General Public License, versão 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;O código-fonte do Qt está disponível em &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>Acerca do launcher do Korvane Online</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Mostra a versão, os direitos de autor e as licenças do launcher</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Site da Halvrin</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Abre a página no teu navegador</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Mais ações no menu de contexto (tecla Menu).</translation>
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
        <translation>Pausar a transferência</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>Retomar a transferência</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Desinstalar</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Verificar ficheiros</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>O launcher não conseguiu ligar-se aos servidores do Korvane Online. Verifique a sua ligação à Internet e tente novamente.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Erro de ligação</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Erro crítico</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>O launcher não conseguiu aceder aos seus ficheiros no disco e vai ser encerrado. Detalhes: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>Não há espaço livre suficiente no disco para instalar %1. Liberte algum espaço e tente novamente.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>Não foi possível transferir %1. Verifique a sua ligação à Internet e tente novamente.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>Erro de transferência</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Falha na instalação</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>O Korvane Online está em manutenção. Volte mais tarde.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Outra instalação está a ser movida. Tenta novamente quando terminar.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>Não foi possível mover %1 para %2. Continua onde estava.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 precisa de %2 de espaço livre em %3, mas só há %4 livres. Nada foi alterado. Liberte algum espaço e tente novamente.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>O cliente do jogo que pediu a atualização não foi encontrado entre os pacotes deste launcher. Atualize o jogo a partir da janela do launcher.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Não é possível atualizar</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>O servidor proxy %1 pede um nome de utilizador e uma palavra-passe, ou não aceitou os indicados. Verifique as definições de proxy.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>Não foi possível contactar o servidor proxy %1. Verifique as definições de proxy e a sua ligação de rede.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>O launcher foi atualizado, mas não conseguiu reiniciar. Inicie-o novamente: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Tentar novamente</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>Não foi possível verificar os ficheiros de %1. Tente novamente; se o problema persistir, reinstale o jogo.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>Não foi possível instalar %1: o ficheiro %2 não pôde ser escrito. Feche qualquer programa que o esteja a utilizar (como o jogo), verifique se a pasta dele permite escrita e tente novamente.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Fim previsto dentro de %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Manutenção programada:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>Para %1</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Indisponível</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>A mover…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>A pausar…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>A analisar…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>A verificar…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>A gravar…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>Limite de velocidade de transferência</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Sem limite</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Não foi possível escrever o relatório do problema em %1: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Relatório do problema não guardado</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Adicionar uma biblioteca…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Iniciar após atualizar</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Abre as definições do launcher</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Instalar novos jogos em</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Pausar todas as transferências</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Comunicar um problema</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Guarda um ficheiro com o registo, a versão do launcher, o inquérito de hardware e as definições (sem dados da conta) para anexar a um pedido de suporte, e abre a sua pasta</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Definições</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Junte-se a nós no Discord</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Siga-nos no Facebook</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Siga-nos no Instagram</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Siga-nos no Twitter</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Veja os nossos vídeos no YouTube</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>Clique para transferir</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Não foi possível determinar o estado do pacote</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Indisponível: a biblioteca %1 não foi encontrada. Liga a respetiva unidade.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Pronto a jogar</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Tamanho: %1 · Livre na unidade: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Atualização disponível – clique para atualizar</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>Tem a certeza de que pretende desinstalar %1? Os respetivos ficheiros serão eliminados do computador.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>Não foi possível remover %1 por completo: alguns dos ficheiros estão em utilização ou não podem ser eliminados. Feche os programas que os possam estar a utilizar e tente novamente; o registo do launcher indica o que ficou.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>A pré-carregar…
%1 %</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>Pronto para
%1</translation>
    </message>
</context>
</TS>
