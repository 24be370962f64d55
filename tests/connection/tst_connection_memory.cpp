// What a session's thread allocated goes back to the system once the session has ended: its
// large buffers (frame buffers) are mappings of their own, returned as soon as they are freed,
// and the small ones it freed are returned when the session is gone. Each case frees the memory
// on a thread that then ends, as a session thread does, and keeps a few small allocations of
// that thread alive, as the program does, so that nothing is returned by accident.
#include "SessionMemory.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t megabyte = 1024 * 1024;

double residentMegabytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / double(megabyte);
}

void freeAll(std::vector<void*>& blocks) {
    for (void* block : blocks)
        std::free(block);
    blocks.clear();
}

// On a thread of its own: count blocks of size bytes, each written to and freed again, with a
// small block after each that stays allocated (returned in kept).
void allocateAndFree(std::size_t size, int count, std::vector<void*>& kept) {
    std::thread thread([size, count, &kept] {
        std::vector<void*> blocks;
        for (int i = 0; i < count; ++i) {
            void* block = std::malloc(size);
            std::memset(block, 1, size);
            blocks.push_back(block);
            kept.push_back(std::malloc(64));
        }
        for (void* block : blocks)
            std::free(block);
    });
    thread.join();
}

} // namespace

class TestConnectionMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("the sanitizer's allocator takes the place of the C library's");
#elif !defined(__GLIBC__)
        QSKIP("only the GNU C library keeps freed memory this way");
#endif
    }

    // First: it needs arenas that hold nothing freed yet.
    void smallBuffersGoBackWhenAsked() {
        std::vector<void*> kept;
        const double before = residentMegabytes();
        allocateAndFree(32 * 1024, 2048, kept);
        const double kept32 = residentMegabytes() - before;
        // Held by the arena of a thread that has gone.
        QVERIFY2(kept32 > 48, qPrintable(QString("kept %1 MB of 64").arg(kept32)));
        SessionMemory::returnFreedPages();
        const double left = residentMegabytes() - before;
        freeAll(kept);
        QVERIFY2(left < 16, qPrintable(QString("%1 MB of 64 still kept").arg(left)));
    }

    void largeBuffersGoBackWhenFreed() {
        // A large block freed before (by the web engine, say) makes the C library keep blocks
        // up to its size in arenas from then on.
        std::vector<void*> earlier = {std::malloc(8 * megabyte)};
        std::memset(earlier[0], 1, 8 * megabyte);
        freeAll(earlier);
        SessionMemory::mapLargeBuffersApart();

        std::vector<void*> kept;
        const double before = residentMegabytes();
        allocateAndFree(2 * megabyte, 32, kept);
        const double grown = residentMegabytes() - before;
        freeAll(kept);
        QVERIFY2(grown < 16, qPrintable(QString("kept %1 MB of 64").arg(grown)));
    }
};

QTEST_APPLESS_MAIN(TestConnectionMemory)
#include "tst_connection_memory.moc"
