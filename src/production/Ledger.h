#pragma once
// The part ledger: the one source of serial numbers while serial-number mode
// is on, and the record of every Auto Program and force-write pass (which
// station, port, image and number, and how the pass ended).
//
// A pass reserves its number in a committed transaction before any byte
// reaches the part, and ends its reservation ok, failed or simulated; a
// reservation still open when its station and port start again is marked
// interrupted. Numbers are unique per job by the database's own constraint,
// so several processes (SQLite, one machine) or several machines (PostgreSQL)
// can draw from one job at once.
//
// Two stores, one behaviour: a SQLite file (the default, see
// DefaultLedgerLocation) or a PostgreSQL database named by a
// "postgresql://..." URI. Times come from the database's clock and are ISO
// 8601 UTC texts ("2026-12-08T12:03:51.123Z").
//
// Threads: a Ledger is one connection. Its calls are synchronous and
// serialised by an internal mutex, so several Writers of one process may
// share one Ledger, or each open its own (then they run in parallel and the
// database keeps them apart). Both ways are supported and tested.
//
// Errors of the store (cannot open, lost connection, no answer within the
// deadline, disk full, busy for too long, a ledger no longer the one opened)
// and refused input (names, a station in use) are thrown as LedgerError;
// refusals the caller should show (a job
// whose settings differ, a used-up job) are results. After an error the
// caller ends the pass without programming and stops the batch: a Reserve
// that failed while committing may still have recorded its pass, which then
// stays open until RecoverInterrupted finds it (its number is never reused).
// The next call on a PostgreSQL ledger connects again by itself.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LedgerError : public std::runtime_error {
 public:
  enum class Kind {
    CannotOpen,      // cannot open, create or reach the ledger
    SchemaTooNew,    // written by a newer program: left untouched
    ConnectionLost,  // the database went away in the middle of the work
    Busy,            // other writers held the ledger for too long
    Failed,          // any other failure of the store (disk full, read-only ...)
    Refused,         // the caller's input cannot go into the ledger (a name with control characters ...)
    Moved,           // the ledger is no longer the one opened (file deleted, moved, replaced; another database)
  };
  LedgerError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

enum class JobKind { Serial, Qtp };
// reuse-failed: a number whose pass failed before the program-memory stream
// started is handed out again. strict: every number handed out is used up.
enum class LedgerPolicy { ReuseFailed, Strict };
const char* PolicyName(LedgerPolicy policy);  // "reuse-failed", "strict"
std::optional<LedgerPolicy> ParsePolicy(const std::string& text);

struct SerialNumberSettings {
  bool random = false;    // pseudo-random (shift register) rather than sequential
  int address = 0;        // word address of the first RTIW word
  int bytes = 1;          // 1-8
  int increment = 1;      // 1-255
  bool lsbFirst = false;  // stamping order
  std::string start;      // hex, most significant byte first, as Label15 shows it
};

// Empty when the settings can start a job, else why not (increment outside
// 1-255, length outside 1-8, a start that is no number of that length, the
// pseudo-random start of all ones, words outside program memory). For
// serial-number mode on: a finished QTP run leaves 0 bytes, valid with it off.
std::string SerialSettingsError(const SerialNumberSettings& settings);

// "1a" for 2 bytes -> "001A"; nullopt unless 1 to 2*bytes hex digits.
std::optional<std::string> NormalizeSerialText(const std::string& text, int bytes);

// The number after `current` (normalized hex), as SerialNoNext advances it.
std::string NextSerial(const SerialNumberSettings& settings, const std::string& current);

struct MainState;
// The serial settings the main state holds; start: the number Label15 shows.
SerialNumberSettings SerialSettingsOf(const MainState& state);
// Puts a number (hex, most significant first) into state.SerialValue, to be
// stamped with SerialNo2Memory.
void SetSerialValue(MainState& state, const std::string& serial);

// Empty when `name` may name a `what` ("job", "station") in the ledger, else
// why not: an empty name, or one with control characters.
std::string LedgerNameError(const std::string& what, const std::string& name);
// Empty when `since` is a UTC date or date and time Ledger::List takes, else why not.
std::string SinceError(const std::string& since);

// The image file name without folder and extension: "/x/example.hex" -> "example".
std::string DefaultJobName(const std::string& imagePath);
// This machine's host name.
std::string DefaultStationName();

// $XDG_DATA_HOME/qel-writer/ledger.sqlite, else ~/.local/share/qel-writer/
// ledger.sqlite; the folder is created.
std::string DefaultLedgerLocation();
// The location as any text may show it: every password of a PostgreSQL
// location replaced by "***" ("postgresql://user:***@host/db",
// "host=db password=*** dbname=ledger"), "(location hidden)" for one that
// cannot be taken apart. Paths are returned as they are.
std::string RedactLocation(const std::string& location);
// A PostgreSQL URI's password taken out of it ("postgresql://u:pw@h/db" ->
// {"postgresql://u@h/db", "pw"}, decoded), so a window can keep it out of
// sight, and put back (encoded). Paths come back as they are.
std::pair<std::string, std::string> SplitUriPassword(const std::string& uri);
std::string JoinUriPassword(const std::string& uri, const std::string& password);

struct JobSpec {
  std::string name;
  JobKind kind = JobKind::Serial;
  SerialNumberSettings serial;                // kind Serial; the start only counts for a new job
  std::string qtpFile;                  // kind Qtp: compared as given
  std::optional<LedgerPolicy> policy;   // none: the job's own (reuse-failed for a new job)
  // The image the passes program: its file name (no folder) and data
  // checksum as loaded, before any number is stamped ("1A2B"). A new job
  // records them; an existing one with another checksum is refused. An
  // empty checksum here or in the job means no check. (Initialised, so
  // that braced specs without them stay complete.)
  std::string imageName{};
  std::string imageChecksum{};
};

struct Job {
  std::string name;
  JobKind kind = JobKind::Serial;
  SerialNumberSettings serial;  // start: the job's first number
  std::string next;       // the number the sequence gives next
  std::string qtpFile;
  long long nextRecord = 1;  // QTP record the job reads next, 1 = first
  bool usedUp = false;       // the sequence or the QTP file has no number left
  LedgerPolicy policy = LedgerPolicy::ReuseFailed;
  std::string created;
  std::string imageName{};      // the image the job programs; empty for jobs of older programs
  std::string imageChecksum{};
  std::string imageSince{};     // when the job got it: made, or moved to it
};

struct JobOpening {
  enum class Outcome { Created, Opened, Refused };
  Outcome outcome = Outcome::Refused;
  Job job;
  // Created: "New job example: serial numbers from 1234"; Refused: why
  // ("Job example uses increment 1, not 2", "Job example was made with
  // example.hex, checksum 1A2B, not other.hex, checksum 3C4D"); Opened: empty.
  std::string message;
};

// One pass as it starts.
struct PassStart {
  std::string job;        // numbered: a job opened with OpenJob; unnumbered: a label
  bool numbered = true;   // false: serial-number mode off, or a force write
  std::string station;
  std::string port;
  std::string device;
  std::string image;
  std::string checksum;
  long long passCount = 0;  // the pass count shown
};

// For a QTP job: the serial number (hex, most significant first) that record
// `record` (1 = first) carries, or nullopt past the file's last record. It is
// called inside the reserving transaction and again if that transaction is
// repeated, so it must only read.
using QtpRecordReader = std::function<std::optional<std::string>(long long record)>;

struct Reservation {
  long long id = 0;         // the pass, for MarkStreamStarted and Finish
  std::string serial;       // the number to stamp; empty for an unnumbered pass
  long long qtpRecord = 0;  // QTP job: the record the number came from
  bool reused = false;      // released by an earlier pass that failed before its stream
  std::string started;
};

struct ReserveResult {
  enum class Outcome {
    Reserved,
    UsedUp,         // no number left (wrapped, a used number next, or QTP file at its end)
    RecordRefused,  // QTP record with a number already used or held: skipped, nothing reserved
    UnknownJob,     // a numbered pass of a job never opened
  };
  Outcome outcome = Outcome::Reserved;
  Reservation pass;
  std::string message;  // why, unless Reserved
};

// Interrupted: the pass was cut off (window closed, station stopped); its
// number is used up, as the part may carry it.
enum class PassResult { Ok, Failed, Simulated, Interrupted };

// A pass as the ledger holds it; result is "open", "ok", "failed",
// "simulated" or "interrupted". Unset times and numbers are empty / 0.
struct LedgerRecord {
  long long id = 0;
  std::string started;
  std::string streamStarted;
  std::string ended;
  std::string job;
  std::string station;
  std::string port;
  std::string device;
  std::string image;
  std::string checksum;
  std::string serial;
  long long qtpRecord = 0;
  long long passCount = 0;
  std::string result;
  std::string stage;
  std::string message;
};

struct JobStatus {
  std::string job;
  std::optional<Job> settings;  // none for a label of unnumbered passes only
  long long ok = 0, failed = 0, interrupted = 0, simulated = 0, open = 0;
  std::vector<LedgerRecord> unsettled;  // open and interrupted passes, oldest first
};

struct LedgerStatus {
  std::string now;  // the database's time
  std::vector<JobStatus> jobs;
};

class LedgerStore;
enum class Access;
class Ledger;

// A station's port held by this program (Ledger::ClaimStation) until the
// object goes, or the process ends however it ends. It must not outlive its
// Ledger.
class StationClaim {
 public:
  ~StationClaim();
  StationClaim(const StationClaim&) = delete;
  StationClaim& operator=(const StationClaim&) = delete;
  const std::string& Station() const { return station_; }
  const std::string& Port() const { return port_; }

 private:
  friend class Ledger;
  StationClaim(Ledger& ledger, std::string station, std::string port)
      : ledger_(ledger), station_(std::move(station)), port_(std::move(port)) {}
  Ledger& ledger_;
  std::string station_, port_;
};

class Ledger {
 public:
  explicit Ledger(std::unique_ptr<LedgerStore> store);
  ~Ledger();
  Ledger(const Ledger&) = delete;
  Ledger& operator=(const Ledger&) = delete;

  // The location, password hidden.
  std::string Location() const;

  // Creates the job the first time; otherwise checks the wanted settings against the job's.
  JobOpening OpenJob(const JobSpec& spec);
  std::optional<Job> FindJob(const std::string& name);
  // Moves a job to another image (a new firmware release), keeping its
  // numbers; the ledger records when, and from what. False when there is no
  // such job.
  bool MoveJobImage(const std::string& job, const std::string& imageName, const std::string& imageChecksum);
  // False when there is no such job.
  bool SetPolicy(const std::string& job, LedgerPolicy policy);

  // Picks the pass's number and records the pass as open, in one committed
  // transaction. Under reuse-failed a released number goes first (oldest
  // release first), then the sequence. `qtp` is needed for a QTP job.
  // First checks the ledger is still the one opened (LedgerError Moved; a
  // deleted SQLite file is written back before).
  ReserveResult Reserve(const PassStart& pass, const QtpRecordReader& qtp = {});
  // The program-memory stream began: from now on a failure uses the number
  // up. On the disk when it returns. False when the pass is no longer open.
  bool MarkStreamStarted(long long id);
  // Ends an open pass. ok, simulated, and failed after the stream started
  // use the number up; failed before the stream releases it under
  // reuse-failed. False (and nothing changed) when the pass was not open,
  // e.g. already marked interrupted. A checksum replaces the one recorded at
  // the start (the part's own, with its number stamped). streamMarked: the
  // caller's MarkStreamStarted for this pass returned true, so a failure
  // uses the number up even when the ledger lost the mark since.
  bool Finish(long long id, PassResult result, const std::string& stage, const std::string& message,
              long long passCount, const std::string& checksum = {}, bool streamMarked = false);
  // Makes this program the one live program on this station and port, or
  // throws LedgerError Refused "Station bench1 Com1 is in use by process
  // 4242 on host vm: give this one another --station". Claim before
  // RecoverInterrupted: the passes the claim's holder finds open were left by
  // a program that is gone. On PostgreSQL the claim is taken again after
  // each reconnect; if another program holds it by then, every call throws
  // Refused until the claim is let go.
  std::unique_ptr<StationClaim> ClaimStation(const std::string& station, const std::string& port);

  // Marks interrupted the open passes of exactly this station and port
  // (their numbers are used up) and returns them, oldest first.
  std::vector<LedgerRecord> RecoverInterrupted(const std::string& station, const std::string& port);

  // Per job (all jobs, by name, or the one named) the counts and the passes
  // still open or interrupted.
  LedgerStatus Status(const std::optional<std::string>& job = {});
  // Passes by start time; since: an ISO 8601 UTC prefix ("2026-12-08",
  // "2026-12-08 12:00", "2026-12-08T12:00:00Z"), passes started at or after
  // it. Any other since (also a day that is none, 2026-13-45) throws
  // std::invalid_argument with SinceError's text.
  std::vector<LedgerRecord> List(const std::optional<std::string>& job = {},
                               const std::optional<std::string>& since = {});

 private:
  template <class Body>
  auto Transaction(Access access, Body&& body);
  static void CheckThread();
  void Migrate(long long from);
  friend class StationClaim;
  void ReleaseStation(const std::string& station, const std::string& port) noexcept;

  std::mutex mutex_;
  std::unique_ptr<LedgerStore> store_;
};

// How long a PostgreSQL ledger may keep its caller waiting. A server that
// stops answering (stalled, stopped, a lock held elsewhere) ends the call
// with LedgerError ConnectionLost "... did not answer in 10 s" instead of
// holding a pass, a batch or a window. `call` bounds one whole Ledger call:
// its statements, a reconnect and any repeats after a conflict; the server
// is told the same (statement_timeout, lock_timeout). `connect` bounds
// opening the ledger.
struct LedgerDeadlines {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds call{10000};
};
// The deadlines ledgers opened from now on get.
LedgerDeadlines CurrentLedgerDeadlines();
// Shorter deadlines for a test; none restores the real ones.
void SetLedgerDeadlinesForTests(std::optional<LedgerDeadlines> deadlines);

// Opens (creating when needed) the ledger at a path or PostgreSQL URI; the
// empty location is DefaultLedgerLocation(). Throws LedgerError (CannotOpen,
// SchemaTooNew) before anything is written.
std::unique_ptr<Ledger> OpenLedger(const std::string& location);
// Makes OpenLedger return the ledgers `opener` makes (e.g. over a store that
// fails on demand); null restores the real one. For tests.
void SetLedgerOpenerForTests(std::function<std::unique_ptr<Ledger>(const std::string& location)> opener);

// From now on every public Ledger call made on `thread` writes "ledger
// called on the GUI thread" to standard error and aborts: a window's tests
// set it for the GUI thread, where a ledger call could freeze the window.
void ForbidLedgerCallsOnThread(std::thread::id thread);

// Texts for the front ends.

// "example: next 0013, ok 12, failed 1, interrupted 0, simulated 0, open 1",
// then one indented line per open or interrupted pass with its age.
std::string StatusText(const LedgerStatus& status);
// "Part interrupted on station X, Com1, at 12:03:51 UTC, serial 0012: check that part"
std::string InterruptedText(const LedgerRecord& pass);
inline constexpr const char* kLedgerCsvHeader =
    "started,ended,job,station,port,device,image,checksum,serial,qtp_record,pass_count,result,stage,message";
// The header and one line per pass, fields quoted where needed.
std::string LedgerCsv(const std::vector<LedgerRecord>& passes);
// Writes LedgerCsv to path safely (a crash leaves the old file). False with the reason.
bool ExportLedgerCsv(const std::vector<LedgerRecord>& passes, const std::string& path, std::string* error);
