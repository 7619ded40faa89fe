// The part ledger's contract, run against both stores: jobs, reservations and
// their ends, reuse and strictness, used-up jobs, interrupted passes, the
// texts the front ends print, and the errors a caller acts on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/MainState.h"
#include "production/LedgerStores.h"

using ::testing::HasSubstr;
using ::testing::Not;
using Outcome = ReserveResult::Outcome;

namespace {

class LedgerContract : public ::testing::TestWithParam<Store> {
 protected:
  LedgerPlace place{GetParam()};
  std::unique_ptr<Ledger> ledger = place.Open();

  std::string ReserveSerial(const std::string& job, const std::string& station = "bench1") {
    const auto r = ledger->Reserve(PassOn(job, station));
    EXPECT_EQ(r.outcome, Outcome::Reserved) << r.message;
    return r.pass.serial;
  }
  Reservation ReserveOk(const PassStart& pass, const QtpRecordReader& qtp = {}) {
    const auto r = ledger->Reserve(pass, qtp);
    EXPECT_EQ(r.outcome, Outcome::Reserved) << r.message;
    return r.pass;
  }
};

TEST_P(LedgerContract, JobIsCreatedOnceThenHeldToItsSettings) {
  const auto created = ledger->OpenJob(SerialJob("example", "1234"));
  EXPECT_EQ(created.outcome, JobOpening::Outcome::Created);
  EXPECT_EQ(created.message, "New job example: serial numbers from 1234");
  EXPECT_EQ(created.job.policy, LedgerPolicy::ReuseFailed);
  EXPECT_EQ(created.job.next, "1234");

  // The start of an existing job is its own, whatever is asked.
  const auto again = ledger->OpenJob(SerialJob("example", "9999"));
  EXPECT_EQ(again.outcome, JobOpening::Outcome::Opened) << again.message;
  EXPECT_EQ(again.job.serial.start, "1234");

  struct Change {
    std::function<void(JobSpec&)> apply;
    const char* message;
  };
  const Change changes[] = {
      {[](JobSpec& s) { s.serial.increment = 2; }, "Job example uses increment 1, not 2"},
      {[](JobSpec& s) { s.serial.bytes = 3; }, "Job example uses 2 bytes, not 3 bytes"},
      {[](JobSpec& s) { s.serial.address = 0x20; }, "Job example uses start address 0000h, not 0020h"},
      {[](JobSpec& s) { s.serial.lsbFirst = true; }, "Job example uses MSB first, not LSB first"},
      {[](JobSpec& s) { s.serial.random = true; }, "Job example uses sequential numbers, not pseudo-random numbers"},
      {[](JobSpec& s) { s.policy = LedgerPolicy::Strict; }, "Job example uses policy reuse-failed, not strict"},
      {[](JobSpec& s) { s.kind = JobKind::Qtp, s.qtpFile = "parts.qtp"; }, "Job example uses serial numbers, not a QTP file"},
      {[](JobSpec& s) { s.serial.increment = 3, s.serial.lsbFirst = true; },
       "Job example uses increment 1, not 3; MSB first, not LSB first"},
  };
  for (const auto& c : changes) {
    JobSpec spec = SerialJob("example", "1234");
    c.apply(spec);
    const auto refused = ledger->OpenJob(spec);
    EXPECT_EQ(refused.outcome, JobOpening::Outcome::Refused) << c.message;
    EXPECT_EQ(refused.message, c.message);
  }

  EXPECT_TRUE(ledger->SetPolicy("example", LedgerPolicy::Strict));
  EXPECT_FALSE(ledger->SetPolicy("nobody", LedgerPolicy::Strict));
  EXPECT_EQ(ledger->OpenJob(SerialJob("example", "1234", 2, 1, LedgerPolicy::Strict)).outcome,
            JobOpening::Outcome::Opened);
  EXPECT_EQ(ledger->OpenJob(SerialJob("example", "1234")).outcome, JobOpening::Outcome::Opened);

  EXPECT_EQ(ledger->OpenJob(QtpJob("tray", "tray.qtp")).message, "New job tray: QTP file tray.qtp");
  EXPECT_EQ(ledger->OpenJob(QtpJob("tray", "other.qtp")).message, "Job tray uses QTP file tray.qtp, not other.qtp");

  // Settings that cannot start a job touch nothing.
  const auto bad = ledger->OpenJob(SerialJob("broken", "12", 2, 0));
  EXPECT_EQ(bad.outcome, JobOpening::Outcome::Refused);
  EXPECT_FALSE(ledger->FindJob("broken"));
  // The same job, opened from a second connection, is the one already made.
  EXPECT_EQ(place.Open()->FindJob("example")->policy, LedgerPolicy::Strict);
}

TEST_P(LedgerContract, FailedBeforeTheStreamReleasesItsNumberUnderReuseFailed) {
  ledger->OpenJob(SerialJob("example", "00FE"));
  const auto a = ReserveOk(PassOn("example"));
  const auto b = ReserveOk(PassOn("example"));
  EXPECT_EQ(a.serial, "00FE");
  EXPECT_EQ(b.serial, "00FF");
  EXPECT_TRUE(ledger->Finish(a.id, PassResult::Failed, "blank check", "not blank", 7));
  EXPECT_FALSE(ledger->Finish(a.id, PassResult::Ok, "", "", 8)) << "a pass ends once";
  EXPECT_TRUE(ledger->Finish(b.id, PassResult::Failed, "blank check", "not blank", 7));

  // Released numbers go out again, oldest release first, before the sequence goes on.
  const auto c = ReserveOk(PassOn("example"));
  EXPECT_EQ(c.serial, "00FE");
  EXPECT_TRUE(c.reused);
  EXPECT_TRUE(ledger->MarkStreamStarted(c.id));
  EXPECT_TRUE(ledger->Finish(c.id, PassResult::Failed, "program", "0xB1 at 0040h", 7));  // after the stream: used up
  const auto d = ReserveOk(PassOn("example"));
  EXPECT_EQ(d.serial, "00FF");
  ledger->Finish(d.id, PassResult::Simulated, "", "", 7);
  EXPECT_EQ(ReserveSerial("example"), "0100");  // carry, as SerialNoNext does

  // Under strict a failed pass keeps its number, so the parts form one sequence.
  ledger->OpenJob(SerialJob("strict", "0010", 2, 1, LedgerPolicy::Strict));
  const auto e = ReserveOk(PassOn("strict"));
  ledger->Finish(e.id, PassResult::Failed, "blank check", "not blank", 7);
  EXPECT_EQ(ReserveSerial("strict"), "0011");

  const auto unknown = ledger->Reserve(PassOn("nobody"));
  EXPECT_EQ(unknown.outcome, Outcome::UnknownJob);
  EXPECT_EQ(unknown.message, "There is no job nobody in the ledger");
}

TEST_P(LedgerContract, JobIsUsedUpWhenItsSequenceWrapsOrMeetsAUsedNumber) {
  ledger->OpenJob(SerialJob("wrap", "00", 1, 64));
  std::vector<Reservation> passes;
  for (int i = 0; i < 4; ++i) passes.push_back(ReserveOk(PassOn("wrap")));
  EXPECT_EQ(passes[3].serial, "C0");
  const auto used = ledger->Reserve(PassOn("wrap"));
  EXPECT_EQ(used.outcome, Outcome::UsedUp);
  EXPECT_EQ(used.message, "Job wrap is used up: no serial number is left");
  EXPECT_TRUE(ledger->FindJob("wrap")->usedUp);
  // A number released later still goes to a part.
  ledger->Finish(passes[1].id, PassResult::Failed, "connect", "Connect Timeout!!", 0);
  EXPECT_EQ(ReserveSerial("wrap"), "40");
  EXPECT_EQ(ledger->Reserve(PassOn("wrap")).outcome, Outcome::UsedUp);

  // The pseudo-random sequence is the shift register's.
  JobSpec random = SerialJob("random", "01", 1);
  random.serial.random = true;
  ledger->OpenJob(random);
  EXPECT_EQ(ReserveSerial("random"), "01");
  EXPECT_EQ(ReserveSerial("random"), "03");
  EXPECT_EQ(ReserveSerial("random"), "06");

  // A number the sequence is about to give that a part already carries.
  ledger->OpenJob(SerialJob("clash", "0100"));
  place.Sql("INSERT INTO serials (job, serial, state, pass) VALUES ('clash', '0100', 'used', 0)");
  EXPECT_EQ(ledger->Reserve(PassOn("clash")).outcome, Outcome::UsedUp);
  EXPECT_EQ(ledger->List(std::string("clash")).size(), 0u) << "nothing reserved";
}

TEST_P(LedgerContract, QtpJobReadsRecordsAndRefusesANumberInUse) {
  ASSERT_EQ(ledger->OpenJob(QtpJob("tray", "tray.qtp")).outcome, JobOpening::Outcome::Created);
  const std::vector<std::string> records = {"0012", "00ab", "0012", "xyz", "0014"};
  const QtpRecordReader reader = [&](long long record) -> std::optional<std::string> {
    if (record < 1 || record > static_cast<long long>(records.size())) return std::nullopt;
    return records[static_cast<std::size_t>(record - 1)];
  };
  const auto first = ReserveOk(PassOn("tray"), reader);
  EXPECT_EQ(first.serial, "0012");
  EXPECT_EQ(first.qtpRecord, 1);
  EXPECT_EQ(ReserveOk(PassOn("tray"), reader).serial, "00AB");
  const auto duplicate = ledger->Reserve(PassOn("tray"), reader);
  EXPECT_EQ(duplicate.outcome, Outcome::RecordRefused);
  EXPECT_EQ(duplicate.message, "QTP record 3 of job tray holds serial number 0012, already in use: skipped");
  EXPECT_EQ(ledger->Reserve(PassOn("tray"), reader).outcome, Outcome::RecordRefused);  // "xyz"
  // A failed pass gives its number and record back to the next part.
  ledger->Finish(first.id, PassResult::Failed, "blank check", "not blank", 7);
  const auto again = ReserveOk(PassOn("tray"), reader);
  EXPECT_EQ(again.serial, "0012");
  EXPECT_EQ(again.qtpRecord, 1);
  EXPECT_EQ(ReserveOk(PassOn("tray"), reader).qtpRecord, 5);
  const auto end = ledger->Reserve(PassOn("tray"), reader);
  EXPECT_EQ(end.outcome, Outcome::UsedUp);
  EXPECT_EQ(end.message, "Job tray is used up: its QTP file has no record left");
}

TEST_P(LedgerContract, RecoveryMarksOnlyItsOwnStationAndPort) {
  ledger->OpenJob(SerialJob("example", "0012"));
  const auto mine = ReserveOk(PassOn("example", "bench1", "Com1"));
  const auto otherPort = ReserveOk(PassOn("example", "bench1", "Com2"));
  const auto otherStation = ReserveOk(PassOn("example", "bench2", "Com1"));
  PassStart unnumbered = PassOn("example", "bench1", "Com1");
  unnumbered.numbered = false;
  const auto force = ReserveOk(unnumbered);
  EXPECT_EQ(force.serial, "");

  const auto found = ledger->RecoverInterrupted("bench1", "Com1");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, mine.id);
  EXPECT_EQ(found[0].result, "interrupted");
  EXPECT_EQ(InterruptedText(found[0]),
            "Part interrupted on station bench1, Com1, at " + mine.started.substr(11, 8) +
                " UTC, serial 0012: check that part");
  EXPECT_THAT(InterruptedText(found[1]), ::testing::EndsWith("UTC: check that part"));
  EXPECT_TRUE(ledger->RecoverInterrupted("bench1", "Com1").empty());

  // An interrupted part may carry its number: it never goes out again, and a late end changes nothing.
  EXPECT_FALSE(ledger->Finish(mine.id, PassResult::Failed, "blank check", "", 7));
  EXPECT_FALSE(ledger->MarkStreamStarted(mine.id));
  EXPECT_EQ(ReserveSerial("example"), "0015");
  EXPECT_TRUE(ledger->Finish(otherPort.id, PassResult::Ok, "", "", 8));
  EXPECT_TRUE(ledger->Finish(otherStation.id, PassResult::Ok, "", "", 8));
}

TEST_P(LedgerContract, StatusListAndCsvShowEveryPass) {
  ledger->OpenJob(SerialJob("example", "0012"));
  const auto ok = ReserveOk(PassOn("example"));
  ledger->MarkStreamStarted(ok.id);
  ledger->Finish(ok.id, PassResult::Ok, "verify", "", 8);
  const auto failed = ReserveOk(PassOn("example"));
  ledger->Finish(failed.id, PassResult::Failed, "verify", "Verify error at 0010h, \"read 3FFF\"", 8);
  EXPECT_TRUE(ReserveOk(PassOn("example", "bench1", "Com3")).reused);
  ledger->RecoverInterrupted("bench1", "Com3");
  const auto open = ReserveOk(PassOn("example", "bench2", "Com1"));
  PassStart force = PassOn("loose");
  force.numbered = false;
  ledger->Finish(ReserveOk(force).id, PassResult::Simulated, "", "", 1);

  const std::string status = StatusText(ledger->Status());
  EXPECT_THAT(status, ::testing::MatchesRegex(
                          "example: next 0015, ok 1, failed 1, interrupted 1, simulated 0, open 1\n"
                          "  interrupted on station bench1, Com3, serial 0013, started [^ ]+Z, [0-9]+ s ago\n"
                          "  open on station bench2, Com1, serial 0014, started [^ ]+Z, [0-9]+ s ago\n"
                          "loose: next -, ok 0, failed 0, interrupted 0, simulated 1, open 0\n"));
  EXPECT_THAT(StatusText(ledger->Status(std::string("loose"))), Not(HasSubstr("example")));

  const auto all = ledger->List();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].serial, "0012");
  EXPECT_FALSE(all[0].streamStarted.empty());
  EXPECT_THAT(all[0].started, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z"));
  EXPECT_GE(all[0].ended, all[0].started);
  EXPECT_EQ(ledger->List(std::string("example")).size(), 4u);
  EXPECT_EQ(ledger->List({}, all[0].started.substr(0, 10)).size(), 5u);
  EXPECT_EQ(ledger->List({}, "2999-01-01 00:00Z").size(), 0u);
  EXPECT_THROW(ledger->List({}, "yesterday"), std::invalid_argument);

  EXPECT_EQ(LedgerCsv({all[1], all[3]}),
            std::string(kLedgerCsvHeader) + "\n" + all[1].started + "," + all[1].ended +
                ",example,bench1,Com1,K7E1/E3,/images/example.hex,3A7C,0013,,8,failed,verify,"
                "\"Verify error at 0010h, \"\"read 3FFF\"\"\"\n" +
                all[3].started + ",,example,bench2,Com1,K7E1/E3,/images/example.hex,3A7C,0014,,7,open,,\n");
  EXPECT_EQ(open.id, all[3].id);

  const std::string path = std::filesystem::temp_directory_path() / ("ledger-" + std::to_string(getpid()) + ".csv");
  std::string error;
  ASSERT_TRUE(ExportLedgerCsv(all, path, &error)) << error;
  std::ifstream file(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), LedgerCsv(all));
  std::filesystem::remove(path);
}

TEST_P(LedgerContract, ALedgerOfANewerProgramIsLeftUntouched) {
  place.Sql("UPDATE ledger_meta SET value = '99' WHERE key = 'schema_version'");
  const auto e = ErrorOf([&] { place.Open(); });
  EXPECT_EQ(e.kind(), LedgerError::Kind::SchemaTooNew);
  EXPECT_EQ(std::string(e.what()), "Ledger " + place.Location() +
                                       " was written by a newer QEL Writer (ledger version 99, this one knows 3):"
                                       " left untouched");
}

INSTANTIATE_TEST_SUITE_P(Stores, LedgerContract, ::testing::Values(Store::Sqlite, Store::Postgres), StoreName);

TEST(LedgerSettings, SettingsThatCannotStartAJobAreRefused) {
  struct Case {
    SerialNumberSettings settings;
    const char* error;  // "" when the settings are good
  };
  const auto s = [](int bytes, int increment, const char* start, bool random = false, int address = 0) {
    SerialNumberSettings r;
    r.bytes = bytes, r.increment = increment, r.start = start, r.random = random, r.address = address;
    return r;
  };
  const Case cases[] = {
      {s(2, 1, "1234"), ""},
      {s(8, 255, "ffffffffffffffff"), ""},
      {s(2, 0, "1234"), "The serial number increment is 1 to 255, not 0"},
      {s(2, -1, "1234"), "The serial number increment is 1 to 255, not -1"},
      {s(2, 256, "1234"), "The serial number increment is 1 to 255, not 256"},
      {s(0, 1, "12"), "A serial number has 1 to 8 bytes, not 0"},
      {s(9, 1, "12"), "A serial number has 1 to 8 bytes, not 9"},
      {s(2, 1, "12345"), "Serial number start \"12345\" is not a number of 2 bytes in hex"},
      {s(1, 1, "g1"), "Serial number start \"g1\" is not a number of 1 byte in hex"},
      {s(2, 1, "FFFF", true), "Pseudo-random serial numbers cannot start at FFFF: the sequence never leaves it"},
      {s(2, 1, "fff", true), ""},
      {s(2, 1, "0", false, 16382), "Serial number words from 3FFEh on lie outside program memory"},
  };
  for (const auto& c : cases) EXPECT_EQ(SerialSettingsError(c.settings), c.error) << c.settings.start;
  EXPECT_EQ(NormalizeSerialText("1a", 2), "001A");
  MainState state;
  state.SerialLength = 3;
  SetSerialValue(state, "0A0B0C");
  EXPECT_EQ(state.SerialValue[0], 0x0C);
  EXPECT_EQ(SerialSettingsOf(state).start, "0A0B0C");
  EXPECT_EQ(DefaultJobName("/images/example.hex"), "example");
}

TEST(LedgerSettings, PasswordsNeverShow) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://line:s3cret@db.example/parts", "postgresql://line:***@db.example/parts"},
      {"postgres://line:p/a@ss@db:5433/parts?sslmode=require", "postgres://line:***@db:5433/parts?sslmode=require"},
      {"postgresql://line@db/parts?password=s3cret&sslmode=require",
       "postgresql://line@db/parts?password=***&sslmode=require"},
      {"postgresql://db/parts", "postgresql://db/parts"},
      {"/var/lib/ledger:s3cret@x.sqlite", "/var/lib/ledger:s3cret@x.sqlite"},
  };
  for (const auto& [location, shown] : cases) EXPECT_EQ(RedactLocation(location), shown);

  // An unreachable server: the error names the place, never the password.
  const auto e = ErrorOf([] { OpenLedger("postgresql://line:s3cret@/parts?host=/nonexistent&connect_timeout=1"); });
  EXPECT_EQ(e.kind(), LedgerError::Kind::CannotOpen);
  EXPECT_THAT(e.what(), HasSubstr("Cannot reach ledger postgresql://line:***@/parts?host=/nonexistent"));
  EXPECT_THAT(e.what(), Not(HasSubstr("s3cret")));
}

TEST(LedgerSettings, AFileThatIsNoLedgerCannotBeOpened) {
  const std::string dir = std::filesystem::temp_directory_path() / ("qel-noledger-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/text.sqlite") << "not a database, just text that is long enough to be read as one\n";
  for (const std::string& path : {dir + "/text.sqlite", dir + "/missing/ledger.sqlite", dir}) {
    const auto e = ErrorOf([&] { OpenLedger(path); });
    EXPECT_EQ(e.kind(), LedgerError::Kind::CannotOpen) << e.what();
    EXPECT_THAT(e.what(), HasSubstr("Cannot open ledger " + path)) << e.what();
  }
  std::filesystem::remove_all(dir);

  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  EXPECT_EQ(DefaultLedgerLocation(), dir + "/qel-writer/ledger.sqlite");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/qel-writer"));
  std::filesystem::remove_all(dir);
}

// A connection that dies inside a reservation: a typed error, nothing
// reserved; the next call connects again, also after the stream mark.
TEST(LedgerPostgres, ALostConnectionIsReportedAndTheNextCallReconnects) {
  LedgerPlace place(Store::Postgres);
  const std::string name = "lost_" + std::to_string(getpid());
  auto ledger = OpenLedger(place.Location() + "&application_name=" + name);
  ledger->OpenJob(SerialJob("example", "0012"));
  const auto cut = [&] {
    PgCluster::Instance().Admin("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity"
                                " WHERE application_name = '" + name + "'");
  };
  ledger->OpenJob(QtpJob("tray", "tray.qtp"));
  const auto e = ErrorOf([&] { ledger->Reserve(PassOn("tray"), [&](long long) { return cut(), "0012"; }); });
  EXPECT_EQ(e.kind(), LedgerError::Kind::ConnectionLost) << e.what();
  EXPECT_THAT(e.what(), HasSubstr("Lost the connection to ledger postgresql:///ledger_tests"));
  EXPECT_TRUE(ledger->List().empty());

  const auto pass = ledger->Reserve(PassOn("example")).pass;
  cut();
  EXPECT_EQ(ledger->MarkStreamStarted(pass.id), true) << "the mark renews a connection lost before it";
  // The mark is on the disk: a finish on a new connection still sees it,
  // and the failed part keeps its number.
  cut();
  EXPECT_TRUE(ledger->Finish(pass.id, PassResult::Failed, "program", "", 7));
  EXPECT_FALSE(ledger->List().at(0).streamStarted.empty());
  EXPECT_EQ(ledger->Reserve(PassOn("example")).pass.serial, "0013");
}

}  // namespace
