#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "history/history_keeper.h"
#include "history_test_support.h"
#include "history_window/meter_history_window.h"
#include "postgres_server.h"
#include "support/qstring_printer.h"

// The shared history on a PostgreSQL server: what reaches it, what waits, what it refuses.
namespace tarvo::test {
namespace {

class CentralHistory : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        server = PostgresServer::shared(&why);
        ASSERT_TRUE(server) << why.toStdString();
        url = server->newDatabase();
    }
    void TearDown() override {
        if (server) {
            server->start();  // a test that stopped it may have failed half-way
        }
    }
    QString file(const char* name = "meter-history.sqlite") const {
        return dir.filePath(QLatin1String(name));
    }
    // A central history written by a newer version of this program.
    QString newerDatabase() {
        const QString newer = server->newDatabase();
        EXPECT_TRUE(MeterHistory::central(newer)->store(reading("A", kStart, 1)));
        EXPECT_TRUE(
            server->exec(QUrl(newer).path().mid(1), "UPDATE schema_version SET version = 99"));
        return newer;
    }

    QTemporaryDir dir;
    PostgresServer* server = nullptr;
    QString url;
};

TEST_F(CentralHistory, AServerStoppedBetweenReadingsGetsThemLaterAndEachOnce) {
    MeterHistory h(file());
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
        onSqlite(file(), {"UPDATE readings SET pushed = 0", "UPDATE memory_clears SET pushed = 0"})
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
    HistoryKeeper::Setup setup{file(), MeterHistory::Damaged::Refuse, {}, proxy.url(), 600000};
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
    looking.historyPath = file();
    looking.centralUrl = proxy.url("?connect_timeout=600");
    auto window = std::make_unique<MeterHistoryWindow>(looking);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(window->loading());
    window.reset();
    keeper.reset();
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(MeterHistory(file()).pendingCount(), 3);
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
        QByteArray password;  // PGPASSWORD while trying
        QString reason;       // "": kept there
    } cases[] = {
        {url + "?sslmode=verify-full&sslrootcert=" + certificate, password, ""},
        {url + "?sslmode=verify-full&sslrootcert=" + dir.filePath("none.crt"), password,
         "root certificate file"},
        {url + "?sslmode=verify-full&application_name=x&connect_timeout=5", password,
         "root certificate file"},
        {url + "?sslmode=require&sslmood=fine", password, "unknown option: sslmood"},
        {url + "?password=secret", password, "must not hold a password"},
        {"postgresql://tarvo:secret@127.0.0.1:" + port + u.path(), password,
         "must not hold a password"},
        {"postgresql://127.0.0.1:" + port + "/no_such_history", password, "Cannot reach"},
        {url, "not-the-password", "password authentication failed"},
        {"mysql://127.0.0.1/history", password, "not a central history address"},
        {newerDatabase(), password, "written by a newer version of this program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        qputenv("PGPASSWORD", c.password);
        auto h = MeterHistory::central(c.url);
        EXPECT_EQ(h->store(reading("A", kStart, 1)).has_value(), c.reason.isEmpty());
        EXPECT_TRUE(h->problem().contains(c.reason)) << h->problem().toStdString();
    }
    qputenv("PGPASSWORD", password);
}

TEST_F(CentralHistory, ARoleThatMayOnlyReadListsAndHearsWhyItCannotWrite) {
    const QString db = QUrl(url).path().mid(1);
    ASSERT_TRUE(server->exec(db,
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
    ASSERT_TRUE(server->exec(db, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"));
    EXPECT_EQ(listed(), 1);
    auto h = MeterHistory::central(reader.toString());
    EXPECT_FALSE(h->store(reading("A", kStart.addSecs(60), 2)));
    EXPECT_EQ(h->problem(), "The role reader may read the central history " + reader.toString() +
                                " but not write to it; the readings are kept here");
}

TEST_F(CentralHistory, TheCommandSendsWhatWaitsAndListsTheCentralHistory) {
    {
        MeterHistory h(file());
        for (const char* serial : {"A", "BAD", "B"}) {
            ASSERT_TRUE(h.store(reading(serial, kStart, 1)));
        }
    }
    // A rule of the server's own that one of them breaks: that one is set aside, not the rest.
    ASSERT_TRUE(MeterHistory::central(url)->store(reading("C", kStart, 1)));
    ASSERT_TRUE(server->exec(QUrl(url).path().mid(1),
                             "ALTER TABLE readings ADD CONSTRAINT "
                             "no_bad CHECK (serial_number <> 'BAD')"));
    struct Step {
        QStringList args;
        QString configured;  // the settings' central history
        int status;
        QString said;
        int listed;  // -1: not a listing
    } steps[] = {
        {{"--database", "URL", "--format", "json"}, {}, 0, "", 1},
        {{"--push", "--database", "FILE"}, {}, 2, "no central history", -1},
        {{"--push", "--database", "FILE"}, "NEWER", 1, "newer version", -1},
        {{"--database", "NEWER"}, {}, 1, "newer version", -1},
        {{"--push", "--database", "FILE"}, "URL", 0, "set aside: BAD at|2 readings sent", -1},
        {{"--push", "--database", "FILE", "--database", "URL"}, {}, 0, "0 readings sent", -1},
        {{"--database", "URL", "--format", "json", "--serial", "B"}, {}, 0, "", 1},
        {{"--database", "postgresql://nowhere"}, {}, 2, "not a central history address", -1},
    };
    const QString newer = newerDatabase();
    for (const auto& s : steps) {
        QStringList args = s.args;
        args.replaceInStrings(QStringLiteral("NEWER"), newer);
        args.replaceInStrings(QStringLiteral("URL"), url);
        args.replaceInStrings(QStringLiteral("FILE"), file());
        SCOPED_TRACE(args.join(' ').toStdString());
        QString out, err;
        EXPECT_EQ(historyCommand(args, &out, &err,
                                 s.configured == "URL"     ? url
                                 : s.configured == "NEWER" ? newer
                                                           : QString()),
                  s.status)
            << err.toStdString();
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
