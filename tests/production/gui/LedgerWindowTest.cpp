// The part ledger in the window: Edit > "Production Ledger...", the status
// bar, the choice kept in Writer.ini, and a ledger that cannot be opened.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>

#include "app/gui/OffGuiThread.h"
#include "files/SafeFile.h"
#include "ops/gui/ProgrammingFixture.h"
#include "production/Ledger.h"
#include "production/WriterSettings.h"
#include "production/gui/TLedgerForm.h"
#include "views/gui/ModalDialogs.h"

namespace {

class LedgerWindowTest : public ProgrammingTest {
 protected:
  std::string Status() {
    SettleLedger(Main());
    return Main().LedgerStatusText();
  }
  std::string Setting(const char* key) { return LoadWriterSetting(Main().State().StartDir, key).value_or("?"); }
  // Runs the dialog through the Edit menu; `fill` sets its fields, then OK.
  void Choose(const std::function<void(TLedgerForm&)>& fill) {
    OnNextModal<TLedgerForm>([fill](TLedgerForm* form) {
      fill(*form);
      form->BitBtn1Click();
      if (form->isVisible()) form->reject();
    });
    Main().CommandAction("ProductionLedger1")->trigger();
  }
};

TEST_F(LedgerWindowTest, OnByDefaultChosenInTheDialogAndKeptOutOfDefaultCfg) {
  Loaded();
  SerialNumbers();
  Main().ShowPanel();
  // The fixture's XDG_DATA_HOME: the test's own folder.
  const std::string location = (std::filesystem::current_path() / "qel-writer/ledger.sqlite").string();
  EXPECT_TRUE(Main().LedgerOn());
  EXPECT_EQ(Status(), "Job untitled   Ledger " + location + "   Next 1234 (new job)");

  // Another file: opened (created) by OK, shown, kept.
  Choose([](TLedgerForm& f) {
    EXPECT_TRUE(f.DefaultFile()->isChecked());
    EXPECT_EQ(f.JobText()->text().toStdString(),
              "Job untitled: not in the ledger yet; its first pass creates it from the serial settings");
    f.OtherFile()->setChecked(true);
    f.FilePath()->setText("line.sqlite");
  });
  EXPECT_TRUE(std::filesystem::exists("line.sqlite"));
  EXPECT_EQ(Status(), "Job untitled   Ledger line.sqlite   Next 1234 (new job)");
  EXPECT_EQ(Setting("Ledger"), "line.sqlite");
  // A password never reaches Writer.ini.
  Main().UseLedger(true, "postgresql://writer:secret@server1/production", nullptr);
  EXPECT_EQ(Setting("Ledger"), "postgresql://writer@server1/production");
  Main().UseLedger(true, "line.sqlite", OffGuiThread([] { return std::shared_ptr<Ledger>(OpenLedger("line.sqlite")); }));

  // A file that cannot be opened is refused and the dialog stays.
  Choose([](TLedgerForm& f) { f.FilePath()->setText("no/such/folder/x.sqlite"); });
  EXPECT_NE(prompts.LastText().find("The ledger can't be opened: "), std::string::npos);
  EXPECT_EQ(Main().LedgerLocation(), "line.sqlite");

  // Off asks first; the safe answer keeps it on.
  prompts.messages.clear();
  Choose([](TLedgerForm& f) { f.LedgerOn()->setChecked(false); });
  EXPECT_EQ(prompts.messages.at(0).icon, PromptIcon::Warning);
  EXPECT_TRUE(Main().LedgerOn());
  prompts.answers = {PromptAnswer::Yes};
  Choose([](TLedgerForm& f) { f.LedgerOn()->setChecked(false); });
  EXPECT_FALSE(Main().LedgerOn());
  EXPECT_EQ(Status(), "Ledger off");
  EXPECT_EQ(Setting("LedgerOn"), "0");

  Main().close();
  std::string cfg;
  ASSERT_TRUE(ReadFileHead("Default.cfg", 1 << 20, cfg));
  EXPECT_EQ(cfg.find("sqlite"), std::string::npos);
}

// The status bar shows the whole line while it fits; a location too long for
// it is shortened in its middle, the job and the next number left whole.
TEST_F(LedgerWindowTest, TheStatusLineKeepsTheJobHostAndNextNumberReadable) {
  Loaded();
  SerialNumbers();
  Main().resize(800, Main().height());
  const std::string deep = (std::filesystem::current_path() / std::string(30, 'd') / std::string(30, 'e') /
                            std::string(30, 'f') / "ledger.sqlite").string();
  std::filesystem::create_directories(std::filesystem::path(deep).parent_path());
  Main().UseLedger(true, deep, OffGuiThread([&] { return std::shared_ptr<Ledger>(OpenLedger(deep)); }));
  Main().ShowPanel();
  const std::string whole = Status();
  const std::string shown = Main().findChild<QLabel*>("LedgerStatus")->text().toStdString();
  EXPECT_EQ(whole, "Job untitled   Ledger " + deep + "   Next 1234 (new job)");
  EXPECT_EQ(shown.rfind("Job untitled   Ledger ", 0), 0u) << shown;
  EXPECT_NE(shown.find("ledger.sqlite   Next 1234 (new job)"), std::string::npos) << shown;
  EXPECT_LT(shown.size(), whole.size());
}

TEST_F(LedgerWindowTest, AnUnreachableServerLetsTheWindowOpenAndNeverShowsThePassword) {
  const std::string uri = "postgresql://line:s3cr%40t@/writer?host=/nonexistent-socket-dir";
  ASSERT_TRUE(SaveWriterSetting(std::filesystem::current_path().string(), "Ledger", uri, nullptr));
  ScriptedPrompts startup;
  TestMainForm window(startup, clock);
  EXPECT_EQ(window.CurrentLedger(), nullptr);
  EXPECT_EQ(window.LedgerLocation(), uri);
  SettleLedger(window);
  const std::string status = window.LedgerStatusText();
  EXPECT_EQ(status.rfind("Ledger postgresql://line:***@/writer?host=/nonexistent-socket-dir can't be opened: ", 0),
            0u) << status;
  EXPECT_EQ(status.find("s3cr"), std::string::npos);

  // The dialog shows the URI without it, the password apart and masked.
  TLedgerForm form(window);
  EXPECT_TRUE(form.Server()->isChecked());
  EXPECT_EQ(form.Uri()->text().toStdString(), "postgresql://line@/writer?host=/nonexistent-socket-dir");
  EXPECT_EQ(form.Password()->text(), "s3cr@t");
  EXPECT_EQ(form.Password()->echoMode(), QLineEdit::Password);
}

TEST(LedgerUriPassword, TakenOutAndPutBack) {
  const struct {
    const char* uri;
    const char* bare;
    const char* password;
  } cases[] = {
      {"postgresql://u:pw@host/db", "postgresql://u@host/db", "pw"},
      {"postgresql://u:p%2Fw@h:5432/db?sslmode=require", "postgresql://u@h:5432/db?sslmode=require", "p/w"},
      {"postgres://u@h/db?password=x%26y&sslmode=off", "postgres://u@h/db?sslmode=off", "x&y"},
      {"postgresql://h/db", "postgresql://h/db", ""},
      {"/var/lib/ledger.sqlite", "/var/lib/ledger.sqlite", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto [bare, password] = SplitUriPassword(c.uri);
    EXPECT_EQ(bare, c.bare);
    EXPECT_EQ(password, c.password);
    EXPECT_EQ(SplitUriPassword(JoinUriPassword(bare, password)), std::make_pair(bare, password));
  }
}

}  // namespace
