#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "history/history_keeper.h"
#include "history_test_support.h"
#include "history_window/meter_history_window.h"
#include "postgres_server.h"
#include "support/qstring_printer.h"

// The meter history file: what is kept, compared, upgraded, set aside and printed; the shared
// history on a PostgreSQL server: what reaches it, what waits, what it refuses.
namespace tarvo::test {
namespace {

class MeterHistoryFile : public ::testing::Test {
  protected:
    QString path() const { return dir.filePath(QStringLiteral("meter-history.sqlite")); }
    // A new, empty database on the test program's own server.
    void useServer() {
        QString why;
        server = PostgresServer::shared(&why);
        ASSERT_TRUE(server) << why.toStdString();
        url = server->newDatabase();
    }
    QTemporaryDir dir;
    PostgresServer* server = nullptr;
    QString url;
};

// Where the readings go: the local file, the central history alone, or the local file that
// also sends each reading to the central history.
enum class Backend { File, Central, FileAndCentral };

std::unique_ptr<MeterHistory> openHistory(Backend backend, const QString& path,
                                          const QString& url) {
    if (backend == Backend::Central) {
        return MeterHistory::central(url);
    }
    auto h = std::make_unique<MeterHistory>(path);
    if (backend == Backend::FileAndCentral) {
        h->setCentral(url);
    }
    return h;
}

class MeterHistoryStore : public MeterHistoryFile, public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() != Backend::File) {
            useServer();
        }
    }
    std::unique_ptr<MeterHistory> open() { return openHistory(GetParam(), path(), url); }
    // An empty history in place of the one used so far.
    void fresh() {
        QFile::remove(path());
        if (server) {
            url = server->newDatabase();
        }
    }
};

void PrintTo(Backend b, std::ostream* os) {
    *os << std::array{"File", "Central", "FileAndCentral"}[static_cast<int>(b)];
}
INSTANTIATE_TEST_SUITE_P(Backends, MeterHistoryStore,
                         ::testing::Values(Backend::File, Backend::Central,
                                           Backend::FileAndCentral),
                         ::testing::PrintToStringParamName());

TEST_P(MeterHistoryStore, AMemoryClearSentHereExcusesTheDropOfThatBoardOnly) {
    struct Case {
        const char* name;
        QString clearSerial, clearPort;
        std::optional<int> clearSecs;  // after the first reading
        bool flagged;
    } cases[] = {
        {"no clear", "", "", {}, true},
        {"clear of this board", "A", "Com9", 30, false},
        {"clear at its port, board unknown", "", "Com1", 30, false},
        {"clear of another board", "B", "Com1", 30, true},
        {"previous reading while the board was clearing", "A", "Com1", -20, false},
        {"clear long before the previous reading", "A", "Com1", -60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        auto h = open();
        ASSERT_TRUE(h->store(reading("A", kStart, 100)));
        if (c.clearSecs) {
            ASSERT_TRUE(
                h->recordMemoryClear(kStart.addSecs(*c.clearSecs), c.clearPort, {}, c.clearSerial));
        }
        const auto second = h->store(reading("A", kStart.addSecs(60), 0));
        ASSERT_TRUE(second);
        EXPECT_EQ(second->reading.terminals[0].wentBackwards.isEmpty(), !c.flagged);
    }
}

// Stores `count` readings of board `serial`; the writer of the test below. What went wrong.
QString writeReadings(Backend backend, const QString& path, const QString& url,
                      const QString& serial, int count) {
    auto h = openHistory(backend, path, url);
    for (int i = 0; i < count; ++i) {
        if (!h->store(reading(serial, QDateTime::currentDateTime(), i))) {
            return h->problem();
        }
        if (h->hasCentral() && !h->centralProblem().isEmpty()) {
            return h->centralProblem();
        }
    }
    return {};
}

// The test program started again as the other writer of the test below: it writes and ends
// before any test runs.
[[maybe_unused]] const bool kOtherWriter = [] {
    const QString path = qEnvironmentVariable("TARVO_HISTORY_WRITER");
    if (path.isEmpty()) {
        return false;
    }
    int argc = 1;
    char name[] = "writer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString problem =
        writeReadings(static_cast<Backend>(qEnvironmentVariableIntValue("TARVO_HISTORY_BACKEND")),
                      path, qEnvironmentVariable("TARVO_HISTORY_CENTRAL"),
                      QStringLiteral("P%1").arg(QCoreApplication::applicationPid()), 40);
    std::fputs(qPrintable(problem), stderr);
    std::_Exit(problem.isEmpty() ? 0 : 1);
}();

// With a central history each writer stands for a laptop of its own: a file each, one server.
TEST_P(MeterHistoryStore, WritersInTwoThreadsAndAnotherProcessAllSucceed) {
    const bool ownFiles = GetParam() == Backend::FileAndCentral;
    auto fileOf = [&](const QString& writer) {
        return ownFiles ? dir.filePath(writer + ".sqlite") : path();
    };
    QProcess other;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TARVO_HISTORY_WRITER", fileOf("process"));
    env.insert("TARVO_HISTORY_CENTRAL", url);
    env.insert("TARVO_HISTORY_BACKEND", QString::number(static_cast<int>(GetParam())));
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(other.waitForStarted());
    auto writer = [&](const QString& name) {
        return std::async(std::launch::async, writeReadings, GetParam(), fileOf(name), url, name,
                          40);
    };
    auto first = writer("T1"), second = writer("T2");
    EXPECT_EQ(first.get() + second.get(), "");
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    auto h = open();
    const auto all = h->readings();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 120u);
    // Each writer's meters rose one by one: nothing interleaved wrongly or went backwards.
    for (const auto& r : *all) {
        EXPECT_TRUE(r.terminals[0].wentBackwards.isEmpty()) << r.serialNumber.toStdString();
    }
}

TEST_F(MeterHistoryFile, AVersionOneFileIsUpgradedAndItsDropsFlagged) {
    ASSERT_FALSE(
        onSqlite(path(),
                 {"CREATE TABLE readings (id INTEGER PRIMARY KEY, taken_ms INTEGER NOT NULL, "
                  "taken_at TEXT NOT NULL, port TEXT NOT NULL, address INTEGER, serial_number "
                  "TEXT NOT NULL, firmware_version TEXT NOT NULL, printer_firmware TEXT NOT NULL, "
                  "printer_status TEXT NOT NULL)",
                  "CREATE TABLE terminals (reading_id INTEGER NOT NULL, number INTEGER NOT NULL, "
                  "status TEXT NOT NULL, pulse_value TEXT NOT NULL, multiplier TEXT NOT NULL, "
                  "value_in TEXT NOT NULL, print_unit TEXT NOT NULL, received TEXT NOT NULL, "
                  "returned TEXT NOT NULL, paid_out TEXT NOT NULL, coin_in_a TEXT NOT NULL, "
                  "coin_in_b TEXT NOT NULL, coin_in_multiplier_a TEXT NOT NULL, "
                  "coin_in_multiplier_b TEXT NOT NULL, PRIMARY KEY (reading_id, number))",
                  "INSERT INTO readings VALUES (1, 1000, 'x', 'Com1', 3, 'OLD', 'F', '', '')",
                  "INSERT INTO readings VALUES (2, 2000, 'x', 'Com1', 3, 'OLD', 'F', '', '')",
                  "INSERT INTO terminals VALUES (1, 1, 'ON', '10', '1', 'CENTS', 'MONEY', "
                  "'000000500', '0', '0', '7', '0', '1', '1')",
                  "INSERT INTO terminals VALUES (2, 1, 'ON', '10', '1', 'CENTS', 'MONEY', "
                  "'000000400', '0', '0', '8', '0', '1', '1')",
                  "PRAGMA user_version = 1"})
            .isNull());
    // Listing reads the old file as it is, its drop flagged, and upgrades nothing.
    QString out, err;
    ASSERT_EQ(historyCommand({"--database", path(), "--format", "json"}, &out, &err), 0)
        << err.toStdString();
    const auto listed = QJsonDocument::fromJson(out.toUtf8()).array();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1]["terminals"][0]["wentBackwards"].toArray(), QJsonArray({"received"}));
    EXPECT_EQ(onSqlite(path(), {"PRAGMA user_version"}), "1");
    MeterHistory h(path());
    const auto all = h.readings();
    ASSERT_TRUE(all) << h.problem().toStdString();
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(all->at(1).address, 3);
    EXPECT_EQ(all->at(1).terminals[0].wentBackwards, QStringList{"received"});
    // The new parts work on the upgraded file.
    EXPECT_TRUE(h.recordMemoryClear(QDateTime::fromMSecsSinceEpoch(2500), "Com1", 3, "OLD"));
    const auto stored = h.store(reading("OLD", QDateTime::fromMSecsSinceEpoch(3000), 0));
    ASSERT_TRUE(stored) << h.problem().toStdString();
    EXPECT_TRUE(stored->reading.terminals[0].wentBackwards.isEmpty());
}

// Files this program only reads, or refuses, stay byte for byte as they were.
TEST_F(MeterHistoryFile, ListingOrRefusingLeavesTheFileAsItWasJournalModeIncluded) {
    struct Case {
        QStringList statements;  // on the file, outside the program
        QString said;            // the refusal of a reading kept there; "": listed
    } cases[] = {
        // Another program left it in the other journal mode.
        {{"PRAGMA journal_mode=DELETE"}, ""},
        {{"PRAGMA user_version = 99"}, "written by a newer version"},
        {{"CREATE TABLE notes (a TEXT)"}, "is not a meter history"},
        {{}, "damaged"},  // not a database at all: the command line only reads
    };
    for (const auto& c : cases) {
        QFile::remove(path());
        if (c.said.isEmpty()) {
            ASSERT_TRUE(MeterHistory(path()).store(reading("A", kStart, 1)));
        }
        if (c.statements.isEmpty()) {
            QFile garbage(path());
            ASSERT_TRUE(garbage.open(QIODevice::WriteOnly) && garbage.write(QByteArray(4096, 'Z')));
        }
        ASSERT_FALSE(onSqlite(path(), c.statements).isNull());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        if (c.said.isEmpty() || c.statements.isEmpty()) {
            QString err;
            EXPECT_EQ(historyCommand({"--database", path()}, nullptr, &err),
                      c.said.isEmpty() ? 0 : 1);
            EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
        } else {
            MeterHistory h(path());
            EXPECT_FALSE(h.store(reading("A", kStart, 1)));
            EXPECT_TRUE(h.problem().contains(c.said)) << h.problem().toStdString();
        }
        ASSERT_TRUE(f.seek(0));
        EXPECT_EQ(f.readAll(), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), filesBefore);
    }
}

// A reading is compared with the previous one of the same board only; the history command
// prints what was kept.
TEST_P(MeterHistoryStore, ComparesPerBoardAndTheCommandPrintsJsonAndCsvOfIt) {
    {
        auto h = open();
        ASSERT_TRUE(h->store(reading("A", kStart, 100))) << h->problem().toStdString();
        ASSERT_TRUE(h->store(reading("B", kStart.addSecs(30), 5)));
        const auto a = h->store(reading("A", kStart.addSecs(60), 99));
        ASSERT_TRUE(a) << h->problem().toStdString();
        EXPECT_EQ(a->changes[0][0].delta, -1);
        // Against the board's reading just before, not its first.
        const auto a2 = h->store(reading("A", kStart.addSecs(90), 120));
        ASSERT_TRUE(a2) << h->problem().toStdString();
        EXPECT_EQ(a2->changes[0][0].delta, 21);
        EXPECT_FALSE(h->store(reading(QString(), kStart, 1)));  // nothing without a serial
        const auto all = h->readings();
        ASSERT_TRUE(all && all->size() == 4u);
        EXPECT_EQ((*all)[2].time, kStart.addSecs(60));
        EXPECT_EQ((*all)[2].terminals[1].wentBackwards, a->reading.terminals[1].wentBackwards);
    }
    int status = 0;
    auto run = [&](QStringList args) {
        QString out;
        args << "--database" << (GetParam() == Backend::Central ? url : path());
        status = historyCommand(args, &out);
        return out;
    };
    auto jsonOf = [&](QStringList args) {
        return QJsonDocument::fromJson(run(args << "--format=json").toUtf8()).array();
    };
    const auto json = jsonOf({});
    ASSERT_EQ(json.size(), 4);
    EXPECT_EQ(json[0]["serialNumber"].toString(), QStringLiteral("A"));
    EXPECT_EQ(json[2]["terminals"][0]["received"].toString(), QStringLiteral("000000099"));
    EXPECT_EQ(json[2]["terminals"][0]["wentBackwards"].toArray().size(), 5);
    EXPECT_TRUE(json[1]["terminals"][0]["wentBackwards"].toArray().isEmpty());

    const QStringList csv =
        run({"--format=csv", "--serial", "A"}).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(csv.size(), 1 + 3 * 2);  // header, three readings of two terminals
    EXPECT_TRUE(csv[0].endsWith(QStringLiteral(",wentBackwards")));
    EXPECT_TRUE(csv[3].endsWith(QStringLiteral(",received returned paidOut coinInA coinInB")));
    EXPECT_TRUE(csv[1].endsWith(QStringLiteral(",")));

    const QString since = kStart.addSecs(30).toString(Qt::ISODate);
    EXPECT_EQ(jsonOf({"--since", since}).size(), 3);
    for (const char* wrong : {"--format xml", "--since soon", "--colour red", "--serial --push",
                              "--format --database x"}) {
        EXPECT_TRUE(run(QString(wrong).split(' ')).isEmpty());
        EXPECT_EQ(status, 2);
    }
    const QString help = run({"--help"});
    EXPECT_TRUE(help.startsWith("Usage: tarvo-audit history [options]\n")) << help.toStdString();
    EXPECT_TRUE(help.contains("--since"));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(run({"--version"}).startsWith("tarvo-audit "));
    EXPECT_EQ(status, 0);
}

// Laptop B's reading of 10:05 reached the history first; laptop A's of 10:00, with higher
// meters, came later: the fall from A's to B's shows, wherever the list starts. A list that
// starts after 10:00 compares with 10:00, not with the older reading of 09:55.
TEST_P(MeterHistoryStore, AReadingKeptLateFlagsTheFallItReveals) {
    auto h = open();
    ASSERT_TRUE(h->store(reading("A", kStart.addSecs(-300), 50)));
    ASSERT_TRUE(h->store(reading("A", kStart.addSecs(300), 100)));
    ASSERT_TRUE(h->store(reading("A", kStart, 150)));
    for (const auto& since : {std::optional<QDateTime>(), std::optional(kStart.addSecs(1))}) {
        const auto listed = h->readings({"A", since});
        ASSERT_TRUE(listed) << h->problem().toStdString();
        ASSERT_FALSE(listed->empty());
        EXPECT_EQ(listed->back().terminals[0].wentBackwards.size(), 5);
        EXPECT_TRUE(listed->front().terminals[0].wentBackwards.isEmpty() == !since);
    }
}

class CentralHistory : public MeterHistoryFile {
  protected:
    void SetUp() override { useServer(); }
    void TearDown() override {
        if (server) {
            server->start();  // a test that stopped it may have failed half-way
        }
    }
    // A central history written by a newer version of this program.
    QString newerDatabase() {
        const QString newer = server->newDatabase();
        EXPECT_TRUE(MeterHistory::central(newer)->store(reading("A", kStart, 1)));
        EXPECT_TRUE(server->exec(newer, "UPDATE schema_version SET version = 99"));
        return newer;
    }
};

TEST_F(CentralHistory, AServerStoppedBetweenReadingsGetsThemLaterAndEachOnce) {
    MeterHistory h(path());
    h.setCentral(url);
    ASSERT_TRUE(h.store(reading("A", kStart, 100)));
    ASSERT_TRUE(server->stop());
    // Kept here all the same, compared with what is here, and said once.
    const auto down = h.store(reading("A", kStart.addSecs(60), 90));
    ASSERT_TRUE(down) << h.problem().toStdString();
    EXPECT_EQ(down->changes[0][0].delta, -10);
    ASSERT_TRUE(h.recordMemoryClear(kStart.addSecs(90), QStringLiteral("Com1"), {}, "A"));
    EXPECT_EQ(*h.pendingCount(), 1);
    const QStringList told = h.takeNotices();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("The central meter history cannot be used"))
        << told[0].toStdString();
    // While it is down, the window still lists the file.
    EXPECT_EQ(h.readings()->size(), 2u);

    ASSERT_TRUE(server->start());
    const auto up = h.store(reading("A", kStart.addSecs(120), 0));
    ASSERT_TRUE(up);
    EXPECT_TRUE(up->reading.terminals[0].wentBackwards.isEmpty());  // the clear went first
    EXPECT_TRUE(up->changes[0][0].clearedAt.has_value());
    EXPECT_EQ(*h.pendingCount(), 0);
    EXPECT_TRUE(h.centralProblem().isEmpty());

    // Sent again as if the answers had been lost on the way: still one copy of each.
    ASSERT_FALSE(
        onSqlite(path(), {"UPDATE readings SET pushed = 0", "UPDATE memory_clears SET pushed = 0"})
            .isNull());
    EXPECT_EQ(h.pushPending(), 3);
    const auto there = MeterHistory::central(url)->readings();
    ASSERT_TRUE(there);
    ASSERT_EQ(there->size(), 3u);
    EXPECT_EQ(there->at(1).terminals[0].wentBackwards.size(), 5);
    EXPECT_TRUE(there->at(2).terminals[0].wentBackwards.isEmpty());
    EXPECT_EQ(MeterHistory::central(url)->memoryClears("A")->size(), 1u);
}

// The bounds on this side are set far beyond the test's time-out: only the interrupt of the
// closing owner can end the waits for the stalled server in time.
TEST_F(CentralHistory, AStalledServerHoldsNeitherTheLocalFileNorAWindowNorTheEnd) {
    StallingProxy proxy(url);
    HistoryKeeper::Setup setup{path(), MeterHistory::Damaged::Refuse, {}, proxy.url(), 600000};
    auto keeper = std::make_unique<HistoryKeeper>(setup);
    int kept = 0, sent = 0;
    keeper->onKept = [&](const HistoryKeeper::Kept& k) { kept += k.ok ? 1 : 0; };
    keeper->onSent = [&](const StoredReading&) { ++sent; };
    keeper->keep(reading("A", kStart, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent == 1; }, 20000));
    proxy.stall();
    for (int i = 1; i <= 3; ++i) {
        keeper->keep(reading("A", kStart.addSecs(60 * i), 1 + i));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return kept == 4; }, 20000));
    EXPECT_FALSE(keeper->idle());  // the send waits for the server
    MeterHistoryWindow::Setup looking;
    looking.historyPath = path();
    looking.centralUrl = proxy.url("?connect_timeout=600");
    auto window = std::make_unique<MeterHistoryWindow>(looking);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(window->loading());
    window.reset();
    keeper.reset();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(MeterHistory(path()).pendingCount(), 3);
}

// The address's options reach the connection; TLS against the test's own certificate.
TEST_F(CentralHistory, TheAddressSaysHowToConnectAndWhatDoesNotServeIsRefusedWithAReason) {
    QString certificate;
    ASSERT_TRUE(server->enableTls(&certificate));
    const QUrl u(url);
    const QString port = QString::number(u.port());
    const QByteArray password = qgetenv("PGPASSWORD");
    struct Case {
        QString url;
        QString reason;            // "": kept there
        QByteArray password = {};  // PGPASSWORD while trying, if not the right one
    } cases[] = {
        {url + "?sslmode=verify-full&sslrootcert=" + certificate, ""},
        {url + "?sslmode=verify-full&application_name=x&connect_timeout=5",
         "root certificate file"},
        {url + "?sslmode=require&sslmood=fine", "unknown option: sslmood"},
        {url + "?password=secret", "must not hold a password"},
        {"postgresql://tarvo:secret@127.0.0.1:" + port + u.path(), "must not hold a password"},
        {"postgresql://127.0.0.1:" + port + "/no_such_history", "Cannot reach"},
        {url, "password authentication failed", "not-the-password"},
        {"mysql://127.0.0.1/history", "not a central history address"},
        {newerDatabase(), "written by a newer version of this program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        qputenv("PGPASSWORD", c.password.isEmpty() ? password : c.password);
        auto h = MeterHistory::central(c.url);
        EXPECT_EQ(h->store(reading("A", kStart, 1)).has_value(), c.reason.isEmpty());
        EXPECT_TRUE(h->problem().contains(c.reason)) << h->problem().toStdString();
    }
    qputenv("PGPASSWORD", password);
}

TEST_F(CentralHistory, ARoleThatMayOnlyReadListsAndHearsWhyItCannotWrite) {
    ASSERT_TRUE(server->exec(url,
                             "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = "
                             "'reader') THEN CREATE ROLE reader LOGIN PASSWORD '" +
                                 qgetenv("PGPASSWORD") + "'; END IF; END$$"));
    QUrl reader(url);
    reader.setUserName("reader");
    auto listed = [&] {
        QString out, err;
        EXPECT_EQ(historyCommand({"--database", reader.toString(), "--format", "json"}, &out, &err),
                  0)
            << err.toStdString();
        return QJsonDocument::fromJson(out.toUtf8()).array().size();
    };
    EXPECT_EQ(listed(), 0);  // nothing sent there yet: an empty history
    ASSERT_TRUE(MeterHistory::central(url)->store(reading("A", kStart, 1)));
    ASSERT_TRUE(server->exec(url, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"));
    EXPECT_EQ(listed(), 1);
    auto h = MeterHistory::central(reader.toString());
    EXPECT_FALSE(h->store(reading("A", kStart.addSecs(60), 2)));
    EXPECT_EQ(h->problem(), "The role reader may read the central history " + reader.toString() +
                                " but not write to it; the readings are kept here");
}

TEST_F(CentralHistory, TheCommandSendsWhatWaitsAndListsTheCentralHistory) {
    {
        MeterHistory h(path());
        for (const char* serial : {"A", "BAD", "B"}) {
            ASSERT_TRUE(h.store(reading(serial, kStart, 1)));
        }
    }
    // A rule of the server's own that one of them breaks: that one is set aside, not the rest.
    ASSERT_TRUE(MeterHistory::central(url)->store(reading("C", kStart, 1)));
    ASSERT_TRUE(server->exec(
        url, "ALTER TABLE readings ADD CONSTRAINT no_bad CHECK (serial_number <> 'BAD')"));
    const QString newer = newerDatabase();
    struct Step {
        QStringList args;
        QString configured;  // the settings' central history
        int status;
        QString said;
        int listed;  // -1: not a listing
    } steps[] = {
        {{"--database", url, "--format", "json"}, {}, 0, "", 1},
        {{"--push", "--database", path()}, {}, 2, "no central history", -1},
        {{"--push", "--database", path()}, newer, 1, "newer version", -1},
        {{"--database", newer}, {}, 1, "newer version", -1},
        {{"--push", "--database", path()}, url, 0, "set aside: BAD at|2 readings sent", -1},
        {{"--push", "--database", path(), "--database", url}, {}, 0, "0 readings sent", -1},
        {{"--database", url, "--format", "json", "--serial", "B"}, {}, 0, "", 1},
        {{"--database", "postgresql://nowhere"}, {}, 2, "not a central history address", -1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.args.join(' ').toStdString());
        QString out, err;
        EXPECT_EQ(historyCommand(s.args, &out, &err, s.configured), s.status) << err.toStdString();
        for (const QString& said : s.said.split('|')) {
            EXPECT_TRUE(err.contains(said)) << err.toStdString();
        }
        if (s.listed >= 0) {
            EXPECT_EQ(QJsonDocument::fromJson(out.toUtf8()).array().size(), s.listed)
                << out.toStdString();
        }
    }
}

}  // namespace
}  // namespace tarvo::test
