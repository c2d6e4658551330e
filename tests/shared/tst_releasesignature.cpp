// Ed25519 release signatures: what is signed verifies, anything else is refused.
#include "shared/releasesignature.h"

#include <QTest>

using shared::TReleaseSigner;
using shared::TReleaseVerifier;
using shared::TSigningKeyPair;

class TestReleaseSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signedDocument_verifies();
    void refused_data();
    void refused();
    void secondOfTwoKeys_verifies();
    void keys_onlyInvalidOnesStillRefuseEverything();
    void signer_refusesAKeyThatIsNotEd25519();
    void signatureLocation_keepsTheQuery();

private:
    TSigningKeyPair m_key;
    TSigningKeyPair m_otherKey;
    const QByteArray m_document = "{\"launcher\": {\"name\": \"Launcher\"}, \"serial\": 7}\n";
};

namespace {

QByteArray flipped(QByteArray bytes, int position)
{
    bytes[position] = static_cast<char>(bytes[position] ^ 0x01);
    return bytes;
}

} // namespace

void TestReleaseSignature::initTestCase()
{
    m_key = TReleaseSigner::generateKeyPair();
    m_otherKey = TReleaseSigner::generateKeyPair();
    QVERIFY(m_key.privateKeyPem.startsWith("-----BEGIN PRIVATE KEY-----"));
    QCOMPARE(m_key.publicKey.size(), 32);
    QVERIFY(m_key.publicKey != m_otherKey.publicKey);
}

void TestReleaseSignature::signedDocument_verifies()
{
    const QByteArray signature = TReleaseSigner::sign(m_key.privateKeyPem, m_document);
    QCOMPARE(TReleaseSigner::publicKeyOf(m_key.privateKeyPem), m_key.publicKey.toBase64());
    const TReleaseVerifier verifier({QString::fromLatin1(m_key.publicKey.toBase64())});
    QVERIFY(verifier.isEnabled());
    QString reason;
    QVERIFY2(verifier.verify(m_document, signature, &reason), qPrintable(reason));
    // People edit these files: surrounding white space does not matter.
    QVERIFY(verifier.verify(m_document, "  " + signature.trimmed() + "\r\n\n"));
    QVERIFY(!TReleaseVerifier().isEnabled());
}

void TestReleaseSignature::refused_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("reason");

    const QByteArray signature = TReleaseSigner::sign(m_key.privateKeyPem, m_document);
    const QByteArray rawSignature = QByteArray::fromBase64(signature);
    const QString mismatch = "does not match any trusted public key";
    QTest::newRow("byte flipped in the document") << flipped(m_document, 10) << signature << mismatch;
    QTest::newRow("byte appended to the document") << m_document + " " << signature << mismatch;
    QTest::newRow("byte flipped in the signature") << m_document << flipped(rawSignature, 40).toBase64() << mismatch;
    QTest::newRow("signature of another document")
        << m_document << TReleaseSigner::sign(m_key.privateKeyPem, "{}") << mismatch;
    QTest::newRow("signed with a key not trusted")
        << m_document << TReleaseSigner::sign(m_otherKey.privateKeyPem, m_document) << mismatch;
    QTest::newRow("missing signature") << m_document << QByteArray() << "missing";
    QTest::newRow("empty signature file") << m_document << QByteArray("\n") << "missing";
    QTest::newRow("signature cut short") << m_document << rawSignature.left(63).toBase64() << "not 64 bytes";
    QTest::newRow("not base64") << m_document << QByteArray("not a signature!") << "not 64 bytes";
    QTest::newRow("raw bytes instead of base64") << m_document << rawSignature << "not 64 bytes";
}

void TestReleaseSignature::refused()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, signature);
    QFETCH(QString, reason);
    const TReleaseVerifier verifier({QString::fromLatin1(m_key.publicKey.toBase64())});
    QString actual;
    QVERIFY(!verifier.verify(document, signature, &actual));
    QVERIFY2(actual.contains(reason), qPrintable(actual));
}

void TestReleaseSignature::secondOfTwoKeys_verifies()
{
    // While a key is rotated the launcher trusts the old and the new one.
    const TReleaseVerifier verifier(
        {QString::fromLatin1(m_key.publicKey.toBase64()), QString::fromLatin1(m_otherKey.publicKey.toBase64())});
    QVERIFY(verifier.verify(m_document, TReleaseSigner::sign(m_otherKey.privateKeyPem, m_document)));
    QVERIFY(verifier.verify(m_document, TReleaseSigner::sign(m_key.privateKeyPem, m_document)));
}

void TestReleaseSignature::keys_onlyInvalidOnesStillRefuseEverything()
{
    // A mistyped key must not switch signing off.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Ignoring a release public key"));
    const TReleaseVerifier verifier({QString::fromLatin1(m_key.publicKey.toBase64()).chopped(4)});
    QVERIFY(verifier.isEnabled());
    QVERIFY(!verifier.verify(m_document, TReleaseSigner::sign(m_key.privateKeyPem, m_document)));
}

void TestReleaseSignature::signer_refusesAKeyThatIsNotEd25519()
{
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, TReleaseSigner::sign(m_key.publicKey.toBase64(), m_document));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, TReleaseSigner::sign(QByteArray(), m_document));
}

void TestReleaseSignature::signatureLocation_keepsTheQuery()
{
    QCOMPARE(TReleaseVerifier::signatureUrl(QUrl("https://cdn.example/launcher/client/package.json?nocache=12")),
             QUrl("https://cdn.example/launcher/client/package.json.sig?nocache=12"));
    QCOMPARE(TReleaseVerifier::signaturePath("/data/packages/Client.app/package.json"),
             QString("/data/packages/Client.app/package.json.sig"));
}

QTEST_GUILESS_MAIN(TestReleaseSignature)
#include "tst_releasesignature.moc"
