// The MCP server section: the server's switch and state, example requests,
// the connection settings and the client set-up panel with its snippets.
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/i18n/translate.h"
#include "app/dialogs/mcp_client_logos.h"
#include "app/screens/settings/mcp_panel.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/background_task.h"
#include "app/ui/element_id.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/list_rows.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

constexpr std::array<std::string_view, 6> kAskKeys = {"settings.mcp.ask.audit",   "settings.mcp.ask.issues",
                                                      "settings.mcp.ask.broken",  "settings.mcp.ask.meta",
                                                      "settings.mcp.ask.compare", "settings.mcp.ask.export"};

QPushButton* icon_button(const QString& id, std::string_view icon, const ui::UiPalette& palette, QWidget* parent) {
  QPushButton* button = ui::kit_button(id, QString(), ui::ButtonStyle::Outline, palette, parent,
                                       QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size())));
  return button;
}

}  // namespace

QWidget* SettingsScreen::render_mcp(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  // Status card.
  SectionCard status = section_card(palette, section);
  QString line;
  if (mcp_status_.running) line = QString::fromStdString(mcp_status_.address);
  else if (mcp_status_.error) line = QString::fromStdString(*mcp_status_.error);
  else line = ui::tr_key("settings.mcp.turn_on");
  auto* toggle = new ui::ToggleSwitch(QStringLiteral("mcp-switch"), mcp_status_.running, palette);
  toggle->on_change = [this](bool on) { toggle_mcp_server(on); };
  const QString title = ui::tr_key(mcp_status_.running ? "settings.mcp.running" : "settings.mcp.stopped");
  const StatusRow row = status_row("icons/plug.svg", palette.foreground, title, line,
                                   mcp_status_.error ? palette.danger : palette.muted_foreground, toggle, palette,
                                   status.widget);
  row.line->setObjectName(QStringLiteral("mcp-status-line"));
  status.layout->addWidget(row.widget);
  column->addWidget(status.widget);

  // Example requests.
  SectionHeading ask = section_heading(ui::tr_key("settings.mcp.ask.title"), ui::tr_key("settings.mcp.ask.hint"),
                                       palette, section);
  SectionCard examples = section_card(palette, ask.widget, palette.muted);
  examples.layout->setSpacing(ui::rem_px(palette, 0.375));
  const int pad = ui::rem_px(palette, 0.75);
  examples.layout->setContentsMargins(pad, pad, pad, pad);
  for (std::string_view key : kAskKeys) {
    examples.layout->addWidget(ui::render_bullet_line(ui::tr_key(key), palette, examples.widget));
  }
  QLabel* fix = text_at(ui::tr_key("settings.mcp.ask.fix"), 0.875, palette, examples.widget, QColor(), QFont::Bold);
  fix->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, 0);
  examples.layout->addWidget(fix);
  ask.layout->addWidget(examples.widget);
  column->addWidget(ask.widget);

  // Connection.
  SectionHeading connection = section_heading(ui::tr_key("settings.mcp.connection"), std::nullopt, palette, section);
  auto* port_control = new QWidget(section);
  QHBoxLayout* port_row = row_layout(port_control, palette, 0.5);
  port_input_->setFixedWidth(120);
  port_row->addWidget(port_input_);
  QPushButton* port_apply = ui::kit_button(QStringLiteral("port-apply"), ui::tr_key("settings.apply"),
                                           ui::ButtonStyle::Outline, palette, port_control);
  connect(port_apply, &QPushButton::clicked, this, [this] { apply_port(); });
  port_row->addWidget(port_apply);
  port_row->addStretch(1);
  connection.layout->addWidget(hinted_setting_row(ui::tr_key("settings.mcp.port.label"),
                                                  ui::tr_key("settings.mcp.port.hint"), port_control, palette,
                                                  section));

  auto* token_control = new QWidget(section);
  QHBoxLayout* token_row = row_layout(token_control, palette, 0.5);
  token_input_->setEchoMode(token_visible_ ? QLineEdit::Normal : QLineEdit::Password);
  token_row->addWidget(token_input_, 1);
  QPushButton* show = icon_button(QStringLiteral("tok-show"), token_visible_ ? "icons/eye-off.svg" : "icons/eye.svg",
                                  palette, token_control);
  connect(show, &QPushButton::clicked, this, [this] { toggle_token_visible(); });
  token_row->addWidget(show);
  QPushButton* copy = icon_button(QStringLiteral("tok-copy"), "icons/copy.svg", palette, token_control);
  connect(copy, &QPushButton::clicked, this, [this] {
    copy_with_notice(settings_.mcp_token, translate("settings.mcp.token_copied").str());
  });
  token_row->addWidget(copy);
  QPushButton* regenerate = ui::kit_button(QStringLiteral("tok-regen"), ui::tr_key("settings.mcp.regenerate"),
                                           ui::ButtonStyle::Outline, palette, token_control);
  connect(regenerate, &QPushButton::clicked, this, [this] { regenerate_token(); });
  token_row->addWidget(regenerate);
  connection.layout->addWidget(hinted_setting_row(ui::tr_key("settings.mcp.token.label"),
                                                  ui::tr_key("settings.mcp.token.hint"), token_control, palette,
                                                  section));

  auto* import_control = new QWidget(section);
  QHBoxLayout* import_row = row_layout(import_control, palette, 0.5);
  import_row->addWidget(import_dir_input_, 1);
  QPushButton* choose = ui::kit_button(QStringLiteral("import-choose"), ui::tr_key("settings.mcp.import_dir.choose"),
                                       ui::ButtonStyle::Outline, palette, import_control);
  connect(choose, &QPushButton::clicked, this, [this] {
    prompt_for_path(import_dir_input_, {translate("settings.mcp.import_dir.choose").str(), false, true});
  });
  import_row->addWidget(choose);
  QPushButton* import_apply = ui::kit_button(QStringLiteral("import-apply"),
                                             ui::tr_key("settings.mcp.import_dir.apply"), ui::ButtonStyle::Outline,
                                             palette, import_control);
  connect(import_apply, &QPushButton::clicked, this, [this] { apply_import_dir(); });
  import_row->addWidget(import_apply);
  connection.layout->addWidget(hinted_setting_row(ui::tr_key("settings.mcp.import_dir.label"),
                                                  ui::tr_key("settings.mcp.import_dir.hint"), import_control, palette,
                                                  section));
  column->addWidget(connection.widget);

  // Client panel.
  SectionHeading clients = section_heading(ui::tr_key("settings.mcp.client.title"),
                                           ui::tr_key("settings.mcp.client.hint"), palette, section);
  auto* panel = new QWidget(section);
  panel->setObjectName(QStringLiteral("mcp-client-panel"));
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#mcp-client-panel { border: 1px solid %1; border-radius: %2px; }")
                           .arg(ui::css(palette.border))
                           .arg(ui::rem_px(palette, 0.375)));
  QVBoxLayout* panel_column = column_layout(panel, palette, 0);
  panel_column->setContentsMargins(1, 1, 1, 1);
  const std::size_t index = std::min<std::size_t>(selected_mcp_client_, kMcpClientCount - 1);
  const auto client = static_cast<McpClientGroup>(index);
  std::vector<ui::TabItem> tabs;
  for (std::size_t i = 0; i < kMcpClientCount; ++i) {
    ui::TabItem item;
    item.label = client_tab_name(static_cast<McpClientGroup>(i));
    const QPixmap logo = mcp_client_logo_pixmap(static_cast<McpClientKind>(i), 16);
    if (!logo.isNull()) item.icon = QIcon(logo);
    tabs.push_back(std::move(item));
  }
  // The section is built again at every draw: the cell keeps the strip's width.
  auto* strip = new ui::TabStrip(QStringLiteral("mcp-clients"), 13, 40, panel);
  strip->set_width_cell(mcp_client_tabs_width_);
  strip->on_select = [this](std::size_t i) { set_selected_mcp_client(i); };
  strip->set_tabs(tabs, index, palette);
  panel_column->addWidget(strip);
  auto* body = new QWidget(panel);
  QVBoxLayout* body_column = column_layout(body, palette, 0.75);
  body_column->setContentsMargins(pad, pad, pad, pad);
  if (const auto note = client_note_key(client)) {
    body_column->addWidget(text_at(ui::tr_key(*note), 0.75, palette, body, palette.muted_foreground));
  }
  const std::vector<McpSnippet> snippets = snippets_for_client(mcp_client_snippets_, client);
  for (std::size_t i = 0; i < snippets.size(); ++i) {
    const McpSnippet& snippet = snippets[i];
    auto* block = new QWidget(body);
    QVBoxLayout* block_column = column_layout(block, palette, 0.25);
    auto* header = new QWidget(block);
    QHBoxLayout* header_row = row_layout(header, palette, 0.5);
    QLabel* label = text_at(QString::fromStdString(snippet_label(snippet)), 0.875, palette, header,
                            palette.muted_foreground, QFont::DemiBold);
    header_row->addWidget(label, 1);
    if (snippet.kind == McpSnippetKind::link) {
      const std::string name = index == kMcpClientCount - 1 ? std::string("Other clients") : client_tab_name(client);
      QPushButton* install = ui::kit_button(ui::element_id(QStringLiteral("op-snip"), i),
                                            ui::tr_key("settings.mcp.install_in", {arg("client", name)}),
                                            ui::ButtonStyle::Outline, palette, header,
                                            QStringLiteral("icons/external-link.svg"));
      const std::string address = snippet.text;
      connect(install, &QPushButton::clicked, this, [this, address] {
        if (platform_.open_address) platform_.open_address(address);
      });
      header_row->addWidget(install);
    }
    QPushButton* copy_snippet = ui::kit_button(ui::element_id(QStringLiteral("cp-snip"), i), ui::tr_key("settings.copy"),
                                               ui::ButtonStyle::Outline, palette, header,
                                               QStringLiteral("icons/copy.svg"));
    const std::string text = snippet.text;
    connect(copy_snippet, &QPushButton::clicked, this, [this, text] {
      copy_with_notice(text, translate("settings.mcp.snippet_copied").str());
    });
    header_row->addWidget(copy_snippet);
    block_column->addWidget(header);
    if (snippet.path) {
      block_column->addWidget(text_at(ui::tr_key("settings.mcp.paste_into", {arg("path", *snippet.path)}), 0.75,
                                      palette, block, palette.muted_foreground));
    }
    if (snippet.kind != McpSnippetKind::link) {
      const QString shown =
          QString::fromStdString(shown_snippet_text(snippet.text, settings_.mcp_token, token_visible_));
      QLabel* code = mono_text(shown, palette, block);
      code->setObjectName(ui::element_id(QStringLiteral("snippet"), i));
      code->setTextInteractionFlags(Qt::TextSelectableByMouse);
      const int code_pad = ui::rem_px(palette, 0.625);
      code->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: %4px; }")
                              .arg(ui::css(palette.muted), ui::css(palette.foreground))
                              .arg(ui::rem_px(palette, 0.375))
                              .arg(code_pad));
      block_column->addWidget(code);
    }
    body_column->addWidget(block);
  }
  panel_column->addWidget(body);
  clients.layout->addWidget(panel);
  column->addWidget(clients.widget);
  return section;
}

void SettingsScreen::apply_port_input() {
  const QString trimmed = port_input_->text().trimmed();
  if (const auto port = parse_port_text(trimmed.toStdString())) {
    settings_.mcp_port = *port;
    return;
  }
  push_notice(ui::ToastKind::Error, ui::tr_str("settings.mcp.invalid_port", {arg("port", trimmed.toStdString())}));
}

void SettingsScreen::apply_port() {
  apply_port_input();
  (void)persist_settings();
  refresh_mcp_client_snippets();
  render();
}

void SettingsScreen::toggle_mcp_server(bool on) {
  apply_port_input();
  settings_.mcp_enabled = on;
  (void)persist_settings();
  if (on) {
    ui::spawn_backend_task<SettingsScreen, Failable<McpServerStatus>>(
        this, backend_, [](Backend& backend) { return backend.start_mcp_server(); },
        [](SettingsScreen& screen, Failable<McpServerStatus> result) { screen.apply_mcp_start_result(result); });
    render();
    return;
  }
  backend_->stop_mcp_server();
  mcp_status_ = McpServerStatus{};
  render();
}

void SettingsScreen::apply_mcp_start_result(const Failable<McpServerStatus>& result) {
  if (result) {
    mcp_status_ = result.value();
  } else {
    settings_.mcp_enabled = false;
    (void)persist_settings();
    push_notice(ui::ToastKind::Error, result.error());
    mcp_status_ = backend_->mcp_server_status();
  }
  refresh_mcp_client_snippets();
  render();
}

void SettingsScreen::toggle_token_visible() {
  token_visible_ = !token_visible_;
  render();
}

void SettingsScreen::copy_with_notice(const std::string& text, const std::string& notice) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  push_notice(ui::ToastKind::Success, notice);
}

void SettingsScreen::regenerate_token() {
  const Failable<std::string> token = backend_->regenerate_mcp_token();
  if (!token) {
    push_notice(ui::ToastKind::Error, token.error());
  } else {
    settings_.mcp_token = token.value();
    token_input_->setText(QString::fromStdString(token.value()));
    refresh_mcp_client_snippets();
    push_notice(ui::ToastKind::Success, translate("settings.mcp.token_regenerated").str());
  }
  render();
}

void SettingsScreen::apply_import_dir() {
  const QString trimmed = import_dir_input_->text().trimmed();
  if (trimmed.isEmpty()) {
    settings_.mcp_import_dir.reset();
  } else {
    const QFileInfo info(trimmed);
    if (!info.exists() || !info.isDir()) {
      push_notice(ui::ToastKind::Error,
                  ui::tr_str("settings.mcp.import_dir.invalid", {arg("path", trimmed.toStdString())}));
      render();
      return;
    }
    settings_.mcp_import_dir = trimmed.toStdString();
  }
  (void)persist_settings();
  render();
}

void SettingsScreen::refresh_mcp_client_snippets() { mcp_client_snippets_ = backend_->mcp_client_snippets(); }

}  // namespace quarnel::app::screens
