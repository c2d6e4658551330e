/*
 * Builds deterministic benchmark inputs. randomBytes fills a buffer from a splitmix64 generator,
 * packageLikeBytes joins runs of random, narrow-range, text and zero bytes chosen by the same
 * generator, and ensureFile puts a buffer on disk. The same seed always gives the same bytes, so
 * separate processes and runs see identical data.
 */
#include "benchdata.h"

#include <QFile>
#include <QFileInfo>

namespace korvane::bench {

namespace {

struct TSplitMix64
{
    quint64 state;
    // Each call first advances state by a fixed step and then mixes the new state into the value
    // it returns.
    quint64 next()
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

} // namespace

QByteArray randomBytes(qsizetype size, quint64 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    TSplitMix64 generator{seed};
    // Each 8-byte step uses one generator value, low byte first, and the last value is cut short,
    // e.g. size 10 takes two values and keeps 2 bytes of the second.
    for (qsizetype offset = 0; offset < size; offset += 8) {
        const quint64 value = generator.next();
        for (qsizetype index = 0; index < 8 && offset + index < size; ++index) {
            data[offset + index] = char(value >> (8 * index));
        }
    }
    return data;
}

QByteArray packageLikeBytes(qsizetype size, quint64 seed)
{
    static const char* const words[] = {"sword",  "shield", "potion", "dragon",  "castle",   "forest", "quest",
                                        "knight", "mage",   "goblin", "village", "merchant", "gold",   "armor",
                                        "spell",  "fire",   "ice",    "health",  "level",    "dungeon"};
    TSplitMix64 generator{seed};
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        // Runs are 32,768 to 32,768 + 524,287 bytes long, and end is clamped to size so the last
        // run stops exactly there.
        const qsizetype run = qsizetype(32768 + generator.next() % (512 * 1024));
        const qsizetype end = qMin(size, data.size() + run);
        // The value modulo 8 gives random bytes 3 times in 8, narrow-range bytes 2 times, text 2
        // times and zeros once.
        switch (generator.next() % 8) {
        case 0:
        case 1:
        case 2: // compressed or encrypted assets
            data.append(randomBytes(end - data.size(), generator.next()));
            break;
        case 3:
        case 4: { // texture-like bytes from a narrow range
            while (data.size() < end) {
                const quint64 value = generator.next();
                for (int index = 0; index < 8 && data.size() < end; ++index) {
                    // Every byte lies in 0x40 to 0x4F because only the low four bits of each value
                    // byte are used.
                    data.append(char(0x40 + ((value >> (8 * index)) & 0x0F)));
                }
            }
            break;
        }
        case 5:
        case 6: // records and text
            while (data.size() < end) {
                const quint64 value = generator.next();
                data.append(words[value % 20]).append(' ').append(QByteArray::number(quint32(value >> 32) % 100000));
                data.append((value >> 8) % 7 == 0 ? '\n' : ';');
            }
            // Text is appended a whole record at a time and can run past end, so it is cut back to
            // end.
            data.truncate(end);
            break;
        default:
            data.append(QByteArray(end - data.size(), '\0'));
            break;
        }
    }
    return data;
}

QString ensureFile(const QString& path, const QByteArray& data)
{
    // Only the size is compared, so a file of the right size with other content is kept. A missing
    // file has size 0 and is written, and a failed write stops the process through qFatal.
    if (QFileInfo(path).size() != data.size()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }
    return path;
}

} // namespace korvane::bench
