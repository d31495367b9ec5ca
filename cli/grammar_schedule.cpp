// `schedule`, `run-schedule` and `serve`: the unattended entry points.
#include "cli/args.h"
#include "cli/grammar_commands.h"

namespace quarnel::cli::grammar {

// Builds one argument list per subcommand, turns each into a leaf bound to its own record type,
// and joins the leaves in a group. The lists are moved into the leaves, so they must be complete
// by then.
CommandSpec schedule_command() {
  using FA = Fields<ScheduleAddArgs>;
  using A = ScheduleAddArgs;
  std::vector<ArgSpec> add;
  add.push_back(FA::positional<&A::name>("name", "NAME").help("Schedule name"));
  // Options are optional unless marked, hence `is_required`; the positional name is required
  // without it. The value contains spaces, so it has to be quoted into one argument. Its form is
  // not checked here: `--when w` parses.
  add.push_back(FA::option<&A::when>("when").value("SPEC").is_required().help(
      "When: `daily 03:00`, `weekly mon 06:30`, `every 6h` or `once 2026-12-01T03:00`"));
  // A schedule has one source of work. The conflicts declared here and on `config` cover the three
  // pairs profile/config, profile/mirror and config/mirror, so `mirror` itself declares none. They
  // are named by argument id, without dashes.
  add.push_back(FA::option<&A::profile>("profile")
                    .value("NAME")
                    .conflicts_with("config")
                    .conflicts_with("mirror")
                    .help("Crawl with this profile"));
  add.push_back(FA::option<&A::config>("config")
                    .value("FILE.json")
                    .conflicts_with("mirror")
                    .help("Crawl with this CrawlConfig JSON file (embedded in the schedule)"));
  add.push_back(FA::option<&A::mirror>("mirror").value("COMMAND").help(
      "Run a mirror instead: a wget command line"));
  add.push_back(FA::option<&A::webhook>("webhook").value("URL").help(
      "POST the change summary here when a run is a regression, and its outcome when a run fails (http "
      "or https)"));
  // Each occurrence adds one path and commas are not split, so `--import a.csv,b.csv` is a single
  // file name with a comma in it.
  add.push_back(FA::option<&A::import>("import").value("FILE").help(
      "Import this CSV/TSV/XLSX file at the end of every crawl (repeatable; the source name is the "
      "file stem)"));
  add.push_back(FA::option<&A::disabled>("disabled").help("Create it disabled"));
  // `nested` places the export options inside the `exports` member of this record. `concat` takes
  // over the moved list and its result is assigned back, so nothing may read `add` between the
  // move and the assignment.
  add = concat(std::move(add), nested<A, &A::exports>(export_opts_args()));

  using FR = Fields<ScheduleCommand::Remove>;
  std::vector<ArgSpec> remove;
  remove.push_back(FR::positional<&ScheduleCommand::Remove::id>("id", "ID"));

  using FN = Fields<ScheduleCommand::Run>;
  std::vector<ArgSpec> run;
  run.push_back(FN::positional<&ScheduleCommand::Run::id>("id", "ID").help("Schedule id or name"));
  run.push_back(FN::option<&ScheduleCommand::Run::fail_on_regression>("fail_on_regression")
                    .help("Exit with an error when this run is a regression against the previous "
                          "one (for CI)"));

  using FO = Fields<OsTaskArgs>;
  std::vector<ArgSpec> os_task;
  os_task.push_back(FO::positional<&OsTaskArgs::id>("id", "ID").help("Schedule id or name"));
  os_task.push_back(FO::option<&OsTaskArgs::platform>("platform").help("Default: the current OS"));
  os_task.push_back(FO::option<&OsTaskArgs::install>("install").help(
      "Actually install the task (launchctl / crontab / schtasks). Prints what it will do and asks "
      "first"));
  // No relation to `install` is declared, so `-y` on its own is accepted.
  os_task.push_back(FO::option<&OsTaskArgs::yes>("yes").short_flag('y').help(
      "Do not ask for confirmation with --install"));

  std::vector<CommandSpec> subs;
  subs.push_back(leaf<ScheduleCommand::List>("list", "List schedules with their next run", {}));
  subs.push_back(leaf<ScheduleAddArgs>("add", "Add a schedule", std::move(add)));
  subs.push_back(leaf<ScheduleCommand::Remove>("remove", "Delete a schedule", std::move(remove)));
  subs.push_back(leaf<ScheduleCommand::Run>("run", "Run a schedule now and wait for it", std::move(run)));
  // Command names are written as the user types them, dash included, unlike argument ids, whose
  // underscores become dashes.
  subs.push_back(leaf<OsTaskArgs>(
      "os-task",
      "Show (or install with --install) the launchd / cron / Task Scheduler entry that runs a "
      "schedule",
      std::move(os_task)));
  // A group only chooses a subcommand: `schedule` alone prints the group's help and exits with
  // code 2.
  return group<ScheduleCommand>("schedule", "Manage schedules and their OS scheduler tasks",
                                std::move(subs));
}

// Takes the same id or name as `schedule run` but is a command of its own with a separate record,
// and it offers no `--fail-on-regression`.
CommandSpec run_schedule_command() {
  using F = Fields<Commands::RunSchedule>;
  std::vector<ArgSpec> a;
  a.push_back(F::positional<&Commands::RunSchedule::id>("id", "ID").help("Schedule id or name"));
  return leaf<Commands::RunSchedule>(
      "run-schedule", "Fire a schedule once and wait for it (what the OS scheduler tasks invoke)",
      std::move(a));
}

CommandSpec serve_command() {
  using F = Fields<ServeArgs>;
  std::vector<ArgSpec> a;
  a.push_back(F::option<&ServeArgs::mcp>("mcp").help(
      "Start the MCP HTTP server (bearer token from the settings)"));
  // The value is a 16-bit port: 0 and 65535 are accepted, 65536 is refused. The grammar does not
  // set `mcp` when only a port is given, so the code that starts the server has to apply the
  // implication in the help text.
  a.push_back(F::option<&ServeArgs::port>("port").value("N").help(
      "MCP port (implies --mcp). Default: the port in the settings (8765)"));
  a.push_back(F::option<&ServeArgs::no_scheduler>("no_scheduler").help("Do not run the scheduler"));
  // The app leaves the schedules to the background process, so one that ran no scheduler would
  // leave them to nobody; the pair is therefore refused.
  a.push_back(F::option<&ServeArgs::background>("background")
                  .conflicts_with("no_scheduler")
                  .help("Run as Quarnel's background service (what the app installs in Settings > "
                        "Background service): no console window on Windows, and the app leaves the "
                        "schedules to this process"));
  a.push_back(F::option<&ServeArgs::show_token>("show_token").help(
      "Print the MCP bearer token in the --json record and the client snippets. The token is a "
      "secret: anyone who has it can use the MCP server"));
  return leaf<ServeArgs>("serve", "Headless server: scheduler and optionally the MCP HTTP server",
                         std::move(a));
}

}  // namespace quarnel::cli::grammar
