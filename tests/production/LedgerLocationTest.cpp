// Ledger locations as texts show them: no password in any form, whatever
// characters it holds and however the location is written, in what the
// redactor gives and in the messages of a connection that fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "production/LedgerStores.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(LedgerLocation, RedactedInEveryForm) {
  const struct {
    std::string location;
    std::string shown;
    std::vector<std::string> secret;  // as written and as meant
  } cases[] = {
      {"postgresql://pq:Pa?ss5x@db.example/ledger", "postgresql://pq:***@db.example/ledger", {"Pa?ss5x"}},
      {"POSTGRESQL://pq:s3cr#t@db/ledger", "POSTGRESQL://pq:***@db/ledger", {"s3cr#t"}},
      {"Postgres://pq:a/b@c@db:5433/ledger?sslmode=require", "Postgres://pq:***@db:5433/ledger?sslmode=require",
       {"a/b@c"}},
      {"postgresql://pq:p%40ss%2Fw@db/ledger", "postgresql://pq:***@db/ledger", {"p%40ss%2Fw", "p@ss/w"}},
      {"postgresql://db/ledger?user=pq&password=hunter2&sslmode=require",
       "postgresql://db/ledger?user=pq&password=***&sslmode=require", {"hunter2"}},
      {"postgresql://db/ledger?password=x&y#z", "postgresql://db/ledger?password=***", {"x&y#z"}},
      {"postgres:///ledger?host=/run&password=a/b@c", "postgres:///ledger?host=/run&password=***", {"a/b@c"}},
      {"postgres://pq:p@ss@h/ledger?password=q@r", "postgres://pq:***@h/ledger?password=***", {"p@ss", "q@r"}},
      {"postgres://db/ledger?PassWord=Upper&sslpassword=keypw", "postgres://db/ledger?PassWord=***&sslpassword=***",
       {"Upper", "keypw"}},
      {"host=db user=pq password=secret dbname=ledger", "host=db user=pq password=*** dbname=ledger", {"secret"}},
      {"host = db  password = 'with space\\'q' dbname=ledger", "host=db password=*** dbname=ledger",
       {"with space'q", "with space\\'q"}},
      {"dbname=ledger sslpassword=k\\ ey", "dbname=ledger sslpassword=***", {"k ey"}},
      {"host=db password='unterminated", "(location hidden)", {"unterminated"}},
      {"host=db password", "(location hidden)", {"password"}},
      {"postgresql://pq:pass\nword@db/ledger", "(location hidden)", {"pass\nword"}},
      {"postgresql://pq@db/ledger", "postgresql://pq@db/ledger", {}},
      {"/var/lib/ledger.sqlite", "/var/lib/ledger.sqlite", {}},
      {"ledger=1.sqlite", "ledger=1.sqlite", {}},
      {"postgresq://pq:typo@db/ledger", "(location hidden)", {}},  // opened as a file, never shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(RedactLocation(c.location), c.shown);
    for (const auto& secret : c.secret) {
      EXPECT_THAT(RedactLocation(c.location), Not(HasSubstr(secret)));
      // What libpq says about the location is cleaned of the same secrets.
      EXPECT_THAT(ScrubSecrets("at " + secret + ".", LocationSecrets(c.location)), Not(HasSubstr(secret)));
    }
  }
  for (const char* pg : {"POSTGRESQL://h/db", "Postgres://h/db", "host=h dbname=x", " dbname = x", "service=line"})
    EXPECT_TRUE(IsPgLocation(pg)) << pg;
  for (const char* path : {"/tmp/host=x", "ledger.sqlite", "hosts=1", "postgresql:/x", ""})
    EXPECT_FALSE(IsPgLocation(path)) << path;
}

// A server that is not there: the message names the place and shows no
// password, whichever way the location carries it.
TEST(LedgerLocation, FailedConnectionShowsNoPassword) {
  const std::string passwords[] = {"Pa?ss5x", "s3cr#t", "a/b@c", "p%40ss%2Fw", "x&y=1", "Pa:ss"};
  for (const std::string& password : passwords) {
    const std::string decoded = password == "p%40ss%2Fw" ? "p@ss/w" : password;
    std::string quoted;
    for (char c : decoded) quoted += (c == '\'' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    const std::string locations[] = {
        "postgresql://pq:" + password + "@/ledger?host=/nonexistent-ledger-dir",
        "POSTGRESQL://pq:" + password + "@/ledger?host=/nonexistent-ledger-dir",
        "postgres:///ledger?host=/nonexistent-ledger-dir&password=" + password,
        "host=/nonexistent-ledger-dir dbname=ledger password='" + quoted + "'",
    };
    for (const auto& location : locations) {
      SCOPED_TRACE(location);
      const LedgerError e = ErrorOf([&] { OpenLedger(location); });
      EXPECT_EQ(e.kind(), LedgerError::Kind::CannotOpen);
      EXPECT_THAT(e.what(), HasSubstr("Cannot reach ledger " + RedactLocation(location)));
      EXPECT_THAT(e.what(), HasSubstr("nonexistent-ledger-dir"));  // what libpq says is kept
      EXPECT_THAT(e.what(), Not(HasSubstr(password)));
      EXPECT_THAT(e.what(), Not(HasSubstr(decoded)));
    }
  }
}

// A password with reserved characters reaches the server as written.
TEST(LedgerLocation, ReservedCharactersInThePasswordConnect) {
  const std::string uri = PgCluster::Instance().FreshUri("reserved_password");  // postgresql:///ledger_tests?...
  const std::string hostile = "postgresql://postgres:a/b@c?d#e@" + uri.substr(std::string("postgresql://").size());
  EXPECT_NO_THROW(OpenLedger(hostile)->Status());
  EXPECT_EQ(PgConnectionText("POSTGRES://u:a/b@c@h/db?password=x&y&sslmode=off"),
            "postgres://u:a%2Fb%40c@h/db?password=x%26y&sslmode=off");
}

}  // namespace
