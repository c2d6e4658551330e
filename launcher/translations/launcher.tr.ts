<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr" sourcelanguage="en">
<context>
    <name></name>
    <message id="launcher.about.text">
        <source>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. All rights reserved.&lt;/p&gt;&lt;p&gt;This program uses the Qt toolkit, licensed under the GNU Lesser General Public License version 3: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;The source code of Qt is available at &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;Korvane Online Launcher&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Copyright © %1–%2 Halvrin GmbH. Tüm hakları saklıdır.&lt;/p&gt;&lt;p&gt;Bu program, GNU Lesser General Public License sürüm 3 ile lisanslanan Qt araç takımını kullanır: &lt;a href="%3"&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Qt’nin kaynak koduna şu adresten ulaşabilirsiniz: &lt;a href="%5"&gt;%6&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message id="launcher.about.title">
        <source>About Korvane Online Launcher</source>
        <translation>Korvane Online Başlatıcısı hakkında</translation>
    </message>
    <message id="launcher.accessible.about_description">
        <source>Shows the launcher&apos;s version, copyright and licences</source>
        <translation>Başlatıcının sürümünü, telif hakkını ve lisanslarını gösterir</translation>
    </message>
    <message id="launcher.accessible.maker_name">
        <source>Halvrin website</source>
        <translation>Halvrin web sitesi</translation>
    </message>
    <message id="launcher.accessible.opens_browser">
        <source>Opens the page in your web browser</source>
        <translation>Sayfayı web tarayıcında açar</translation>
    </message>
    <message id="launcher.accessible.package_menu_description">
        <source>%1. More actions in the context menu (Menu key).</source>
        <translation>%1. Diğer işlemler bağlam menüsünde (Menü tuşu).</translation>
    </message>
    <message id="launcher.action.library">
        <source>Library: %1</source>
        <translation>Kütüphane: %1</translation>
    </message>
    <message id="launcher.action.move">
        <source>Move…</source>
        <translation>Taşı…</translation>
    </message>
    <message id="launcher.action.pause">
        <source>Pause download</source>
        <translation>İndirmeyi duraklat</translation>
    </message>
    <message id="launcher.action.resume">
        <source>Resume download</source>
        <translation>İndirmeye devam et</translation>
    </message>
    <message id="launcher.action.uninstall">
        <source>Uninstall</source>
        <translation>Kaldır</translation>
    </message>
    <message id="launcher.action.verify">
        <source>Verify files</source>
        <translation>Dosyaları doğrula</translation>
    </message>
    <message id="launcher.error.connection_text">
        <source>The launcher could not connect to the Korvane Online servers. Please check your internet connection and try again.</source>
        <translation>Başlatıcı Korvane Online sunucularına bağlanamadı. Lütfen internet bağlantınızı kontrol edip tekrar deneyin.</translation>
    </message>
    <message id="launcher.error.connection_title">
        <source>Connection error</source>
        <translation>Bağlantı hatası</translation>
    </message>
    <message id="launcher.error.critical_title">
        <source>Critical error</source>
        <translation>Kritik hata</translation>
    </message>
    <message id="launcher.error.disk_access_failed">
        <source>The launcher could not access its files on your disk and will now close. Details: %1</source>
        <translation>Başlatıcı diskteki dosyalarına erişemedi ve şimdi kapanacak. Ayrıntılar: %1</translation>
    </message>
    <message id="launcher.error.disk_space_text">
        <source>There is not enough free disk space to install %1. Please free up some space and try again.</source>
        <translation>%1 paketini yüklemek için yeterli boş disk alanı yok. Lütfen biraz yer açın ve tekrar deneyin.</translation>
    </message>
    <message id="launcher.error.download_text">
        <source>Downloading %1 failed. Please check your internet connection and try again.</source>
        <translation>%1 paketi indirilemedi. Lütfen internet bağlantınızı kontrol edip tekrar deneyin.</translation>
    </message>
    <message id="launcher.error.download_title">
        <source>Download error</source>
        <translation>İndirme hatası</translation>
    </message>
    <message id="launcher.error.install_title">
        <source>Installation failed</source>
        <translation>Yükleme başarısız</translation>
    </message>
    <message id="launcher.error.maintenance_text">
        <source>Korvane Online is undergoing maintenance. Please come back later.</source>
        <translation>Korvane Online şu anda bakımda. Lütfen daha sonra tekrar gelin.</translation>
    </message>
    <message id="launcher.error.move_busy_text">
        <source>Another installation is being moved. Try again when that has finished.</source>
        <translation>Başka bir kurulum taşınıyor. Bittiğinde yeniden dene.</translation>
    </message>
    <message id="launcher.error.move_failed_text">
        <source>%1 could not be moved to %2. It stays where it was.</source>
        <translation>%1, %2 konumuna taşınamadı. Olduğu yerde kalıyor.</translation>
    </message>
    <message id="launcher.error.not_enough_space_text">
        <source>%1 needs %2 of free space on %3, but only %4 is free there. Nothing has been changed. Please free up some space and try again.</source>
        <translation>%1 için %3 üzerinde %2 boş alan gerekiyor, ancak orada yalnızca %4 boş. Hiçbir şey değiştirilmedi. Lütfen biraz yer açın ve tekrar deneyin.</translation>
    </message>
    <message id="launcher.error.patching_text">
        <source>The game client that asked for an update was not found among the packages of this launcher. Please update the game from the launcher window.</source>
        <translation>Güncelleme isteyen oyun istemcisi bu başlatıcının paketleri arasında bulunamadı. Lütfen oyunu başlatıcı penceresinden güncelleyin.</translation>
    </message>
    <message id="launcher.error.patching_title">
        <source>Update not possible</source>
        <translation>Güncelleme yapılamıyor</translation>
    </message>
    <message id="launcher.error.proxy_auth_text">
        <source>The proxy server %1 asks for a user name and password, or did not accept the ones given. Please check the proxy settings.</source>
        <translation>%1 proxy sunucusu bir kullanıcı adı ve parola istiyor ya da girilenleri kabul etmedi. Lütfen proxy ayarlarını kontrol edin.</translation>
    </message>
    <message id="launcher.error.proxy_unreachable_text">
        <source>The proxy server %1 could not be reached. Please check the proxy settings and your network connection.</source>
        <translation>%1 proxy sunucusuna ulaşılamadı. Lütfen proxy ayarlarını ve ağ bağlantınızı kontrol edin.</translation>
    </message>
    <message id="launcher.error.restart_failed">
        <source>The launcher has been updated but could not restart itself. Please start it again: %1</source>
        <translation>Başlatıcı güncellendi ancak yeniden başlatılamadı. Lütfen tekrar başlatın: %1</translation>
    </message>
    <message id="launcher.error.retry_button">
        <source>Retry</source>
        <translation>Tekrar dene</translation>
    </message>
    <message id="launcher.error.verification_text">
        <source>The files of %1 could not be verified. Please try again; if the problem persists, reinstall the game.</source>
        <translation>%1 paketinin dosyaları doğrulanamadı. Lütfen tekrar deneyin; sorun devam ederse oyunu yeniden yükleyin.</translation>
    </message>
    <message id="launcher.error.write_failed_text">
        <source>%1 could not be installed: the file %2 could not be written. Please close any program that is using it (such as the game), check that its folder may be written to, and try again.</source>
        <translation>%1 paketi yüklenemedi: %2 dosyasına yazılamadı. Lütfen dosyayı kullanan tüm programları (örneğin oyunu) kapatın, klasörüne yazma izni olduğunu kontrol edin ve tekrar deneyin.</translation>
    </message>
    <message id="launcher.maintenance.estimated_end">
        <source>Estimated end in %1</source>
        <translation>Tahmini bitişe kalan: %1</translation>
    </message>
    <message id="launcher.maintenance.upcoming_title">
        <source>Scheduled maintenance:</source>
        <translation>Planlı bakım:</translation>
    </message>
    <message id="launcher.mainwindow.about">
        <source>About</source>
        <translation>Hakkında</translation>
    </message>
    <message id="launcher.move.to_library">
        <source>To %1</source>
        <translation>%1 konumuna</translation>
    </message>
    <message id="launcher.package.not_available">
        <source>Not available</source>
        <translation>Kullanılamıyor</translation>
    </message>
    <message id="launcher.progress.moving">
        <source>Moving…</source>
        <translation>Taşınıyor…</translation>
    </message>
    <message id="launcher.progress.pausing">
        <source>Pausing…</source>
        <translation>Duraklatılıyor…</translation>
    </message>
    <message id="launcher.progress.scanning">
        <source>Scanning…</source>
        <translation>Tarama…</translation>
    </message>
    <message id="launcher.progress.verifying">
        <source>Verifying…</source>
        <translation>Doğrulama…</translation>
    </message>
    <message id="launcher.progress.writing">
        <source>Writing…</source>
        <translation>Yazma…</translation>
    </message>
    <message id="launcher.ratelimit.menu">
        <source>Download speed limit</source>
        <translation>İndirme hızı sınırı</translation>
    </message>
    <message id="launcher.ratelimit.none">
        <source>No limit</source>
        <translation>Sınır yok</translation>
    </message>
    <message id="launcher.report.failed_text">
        <source>The problem report could not be written to %1: %2</source>
        <translation>Sorun raporu %1 konumuna yazılamadı: %2</translation>
    </message>
    <message id="launcher.report.failed_title">
        <source>Problem report not saved</source>
        <translation>Sorun raporu kaydedilemedi</translation>
    </message>
    <message id="launcher.settings.add_library">
        <source>Add a library…</source>
        <translation>Kütüphane ekle…</translation>
    </message>
    <message id="launcher.settings.auto_launch_after_update">
        <source>Start game after update</source>
        <translation>Güncelleme sonrası başlat</translation>
    </message>
    <message id="launcher.settings.back">
        <source>Back</source>
        <translation>Geri</translation>
    </message>
    <message id="launcher.settings.button_description">
        <source>Opens the launcher settings</source>
        <translation>Başlatıcı ayarlarını açar</translation>
    </message>
    <message id="launcher.settings.language">
        <source>Language</source>
        <translation>Dil</translation>
    </message>
    <message id="launcher.settings.library">
        <source>Install new games in</source>
        <translation>Yeni oyunları şuraya kur</translation>
    </message>
    <message id="launcher.settings.pause_all">
        <source>Pause all downloads</source>
        <translation>Tüm indirmeleri duraklat</translation>
    </message>
    <message id="launcher.settings.report_problem">
        <source>Report a problem</source>
        <translation>Sorun bildir</translation>
    </message>
    <message id="launcher.settings.report_problem_description">
        <source>Saves one file with the log, the launcher version, the hardware survey and the settings (no account data) to attach to a support request, and opens its folder</source>
        <translation>Destek talebine eklemek için günlüğü, başlatıcı sürümünü, donanım anketini ve ayarları (hesap verisi olmadan) içeren bir dosya kaydeder ve klasörünü açar</translation>
    </message>
    <message id="launcher.settings.title">
        <source>Settings</source>
        <translation>Ayarlar</translation>
    </message>
    <message id="launcher.social.discord">
        <source>Join us on Discord</source>
        <translation>Discord’da bize katılın</translation>
    </message>
    <message id="launcher.social.facebook">
        <source>Follow us on Facebook</source>
        <translation>Bizi Facebook’ta takip edin</translation>
    </message>
    <message id="launcher.social.instagram">
        <source>Follow us on Instagram</source>
        <translation>Bizi Instagram’da takip edin</translation>
    </message>
    <message id="launcher.social.twitter">
        <source>Follow us on Twitter</source>
        <translation>Bizi Twitter’da takip edin</translation>
    </message>
    <message id="launcher.social.youtube">
        <source>Watch us on YouTube</source>
        <translation>Bizi YouTube’da izleyin</translation>
    </message>
    <message id="launcher.status.click_to_download">
        <source>Click to download</source>
        <translation>İndirmek için tıklayın</translation>
    </message>
    <message id="launcher.status.error">
        <source>The package status could not be determined</source>
        <translation>Paketin durumu belirlenemedi</translation>
    </message>
    <message id="launcher.status.library_unavailable">
        <source>Not available: the library %1 cannot be found. Connect its drive.</source>
        <translation>Kullanılamıyor: %1 kütüphanesi bulunamadı. Sürücüsünü bağla.</translation>
    </message>
    <message id="launcher.status.ready_to_play">
        <source>Ready to play</source>
        <translation>Oynamaya hazır</translation>
    </message>
    <message id="launcher.status.size_and_free_space">
        <source>Size: %1 · Free on the drive: %2</source>
        <translation>Boyut: %1 · Sürücüde boş: %2</translation>
    </message>
    <message id="launcher.status.update_available">
        <source>Update available – click to update</source>
        <translation>Güncelleme mevcut – güncellemek için tıklayın</translation>
    </message>
    <message id="launcher.uninstall.confirm_text">
        <source>Do you really want to uninstall %1? Its files will be deleted from your computer.</source>
        <translation>%1 paketini gerçekten kaldırmak istiyor musunuz? Dosyaları bilgisayarınızdan silinecek.</translation>
    </message>
    <message id="launcher.uninstall.failed_text">
        <source>%1 could not be removed completely: some of its files are in use or cannot be deleted. Close the programs that may be using them and try again; the launcher's log lists what is left.</source>
        <translation>%1 tamamen kaldırılamadı: bazı dosyaları kullanımda veya silinemiyor. Bunları kullanıyor olabilecek programları kapatıp tekrar deneyin; başlatıcının günlüğü kalanları listeler.</translation>
    </message>
    <message id="launcher.uninstall.no">
        <source>No</source>
        <translation>Hayır</translation>
    </message>
    <message id="launcher.uninstall.yes">
        <source>Yes</source>
        <translation>Evet</translation>
    </message>
    <message id="launcher.preload.running">
        <source>Pre-loading…
%1 %</source>
        <translation>Ön yükleniyor…
%%1</translation>
    </message>
    <message id="launcher.preload.ready">
        <source>Ready for
%1</source>
        <translation>%1
için hazır</translation>
    </message>
</context>
</TS>
