// Opening a new mail to the support address in the user's e-mail program.
// On Linux the desktop's handler of mailto links is asked through xdg-mime
// and the link opened with xdg-open; commands run through a runner that
// tests replace.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::app::platform {

struct Command {
  std::string program;
  std::vector<std::string> arguments;
  friend bool operator==(const Command&, const Command&) = default;
};

// Starts the command with its input, output and error discarded and waits:
// true exactly when it started and exited with status 0.
bool run_command_silently(const Command& command);
// Starts the command and waits: its standard output, or none when it could
// not start or exited with another status.
std::optional<std::string> run_command_output(const Command& command);

struct MailCommands {
  std::function<bool(const Command&)> run_silently = run_command_silently;
  std::function<std::optional<std::string>(const Command&)> run_output = run_command_output;
};

// "mailto:" + address + "?subject=" + the subject with every space as "%20".
std::string support_mail_link(const std::string& address, const std::string& subject);
// True when the mail program was opened.
bool open_support_mail(const std::string& address, const std::string& subject, const MailCommands& commands = {});

}  // namespace quarnel::app::platform
