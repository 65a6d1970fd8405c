// Peer for bench/statechart_events.cpp: the same charts and event script
// through a Qt 6 QScxmlStateMachine loaded from the document at run time
// (null data model). Built and run by bench/peers/statechart_peer.sh, never
// by the main build. Prints one "name value" line per figure.
//
// Qt delivers submitted events through its event loop, so the one-by-one
// figure includes a processEvents call per event and the batched figure one
// loop pass per batch; the batched figure is the fairer engine comparison.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScxmlStateMachine>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QString g_dir;
QStringList g_script;

std::unique_ptr<QScxmlStateMachine> started_machine(long& stable_count) {
    std::unique_ptr<QScxmlStateMachine> machine(QScxmlStateMachine::fromFile(g_dir + "/events.scxml"));
    if (!machine || !machine->parseErrors().isEmpty()) {
        std::fprintf(stderr, "statechart_qt: events.scxml did not load\n");
        std::exit(1);
    }
    QObject::connect(machine.get(), &QScxmlStateMachine::reachedStableState, [&stable_count] { ++stable_count; });
    machine->start();
    while (stable_count == 0) QCoreApplication::processEvents();
    return machine;
}

// Runs the event loop until `target` macrosteps have finished.
void drain(long& stable_count, long target) {
    while (stable_count < target) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: statechart_qt <dir written by bench_statechart_events --write-charts>\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    QFile script_file(g_dir + "/script.txt");
    if (!script_file.open(QIODevice::ReadOnly)) return 1;
    g_script = QString::fromUtf8(script_file.readAll()).split('\n', Qt::SkipEmptyParts);

    // The configuration after 1000 rounds of the script must match ours.
    {
        long stable = 0;
        auto machine = started_machine(stable);
        long target = stable;
        for (int round = 0; round < 1000; ++round)
            for (const auto& event : g_script) machine->submitEvent(event), ++target;
        drain(stable, target);
        QStringList active = machine->activeStateNames(false);
        QFile expected_file(g_dir + "/expected_active.txt");
        if (!expected_file.open(QIODevice::ReadOnly)) return 1;
        QStringList expected = QString::fromUtf8(expected_file.readAll()).split('\n', Qt::SkipEmptyParts);
        active.sort();
        expected.sort();
        if (active != expected) {
            std::fprintf(stderr, "statechart_qt: configuration differs: %s\n",
                         qPrintable(active.join(' ')));
            return 1;
        }
    }

    {
        long stable = 0;
        auto machine = started_machine(stable);
        const long events = 200000;
        QElapsedTimer timer;
        timer.start();
        for (long i = 0; i < events; ++i) {
            machine->submitEvent(g_script[static_cast<int>(i % g_script.size())]);
            drain(stable, stable + 1);
        }
        std::printf("qt_events_one_by_one_per_second %.0f\n", events / (timer.nsecsElapsed() / 1e9));
    }

    {
        long stable = 0;
        auto machine = started_machine(stable);
        const long batch = 8000, rounds = 50;
        QElapsedTimer timer;
        timer.start();
        for (long r = 0; r < rounds; ++r) {
            long target = stable + batch;
            for (long i = 0; i < batch; ++i) machine->submitEvent(g_script[static_cast<int>(i % g_script.size())]);
            drain(stable, target);
        }
        std::printf("qt_events_batched_per_second %.0f\n", batch * rounds / (timer.nsecsElapsed() / 1e9));
    }

    {
        const int loads = 10;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < loads; ++i) {
            std::unique_ptr<QScxmlStateMachine> machine(QScxmlStateMachine::fromFile(g_dir + "/large.scxml"));
            if (!machine || !machine->parseErrors().isEmpty()) {
                std::fprintf(stderr, "statechart_qt: large.scxml did not load\n");
                return 1;
            }
        }
        std::printf("qt_load_1mib_ms %.2f\n", timer.nsecsElapsed() / 1e6 / loads);
    }
    return 0;
}
