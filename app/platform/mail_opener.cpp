/*
 * Runs external programs through QProcess and uses them to open a mailto link. open_support_mail
 * builds the link, asks xdg-mime for a handler through run_output, and hands the link to xdg-open
 * through run_silently only when one is named. Both runners block the calling thread until the
 * started program ends. Program and arguments travel separately, so no shell splits or expands
 * them.
 */
#include "app/platform/mail_opener.h"

#include <QProcess>
#include <QStringList>

namespace quarnel::app::platform {

namespace {

QStringList arguments_of(const Command& command) {
  QStringList out;
  for (const std::string& a : command.arguments) out << QString::fromStdString(a);
  return out;
}

}  // namespace

bool run_command_silently(const Command& command) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QString::fromStdString(command.program), arguments_of(command));
  if (!process.waitForStarted()) return false;
  // -1 lifts QProcess's default time limit, so a slow program is waited for rather than reported
  // as failed.
  process.waitForFinished(-1);
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::optional<std::string> run_command_output(const Command& command) {
  QProcess process;
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QString::fromStdString(command.program), arguments_of(command));
  if (!process.waitForStarted()) return std::nullopt;
  process.waitForFinished(-1);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  // Standard output was not redirected, so QProcess has buffered it during the wait and it can be
  // read after the exit.
  return process.readAllStandardOutput().toStdString();
}

std::string support_mail_link(const std::string& address, const std::string& subject) {
  // Every byte but the unreserved ones percent-encoded: a translated subject
  // carries UTF-8 and may hold "&", "#" or "?", which would end the field.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : subject) {
    // char may be signed: a UTF-8 byte such as 0xC3 would turn negative and index before kHex. As
    // unsigned it gives "%C3", and "é" becomes "%C3%A9".
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '.' || b == '_' || b == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0xF];
    }
  }
  // Only the subject is encoded; the address goes in as given.
  return "mailto:" + address + "?subject=" + encoded;
}

bool open_support_mail(const std::string& address, const std::string& subject, const MailCommands& commands) {
  const std::string link = support_mail_link(address, subject);
  // No registered mailto handler: the support dialog takes over instead of a
  // browser or an error window that xdg-open might show.
  const auto handler = commands.run_output({"xdg-mime", {"query", "default", "x-scheme-handler/mailto"}});
  // A failed query and a blank answer both count as no handler.
  if (!handler || handler->find_first_not_of(" \t\r\n") == std::string::npos) return false;
  return commands.run_silently({"xdg-open", {link}});
}

}  // namespace quarnel::app::platform
