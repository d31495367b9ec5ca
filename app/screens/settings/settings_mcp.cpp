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
#include "app/ui/retained_rows.h"
#include "app/screens/screen_frame.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"
#include "service/settings/mcp_port.h"

namespace quarnel::app::screens {
namespace {

// Translation keys of the example requests, drawn by build_mcp as bullet lines in this order. The
// size is written out as 6, so a seventh key does not compile until the number is raised too.
constexpr std::array<std::string_view, 6> kAskKeys = {"settings.mcp.ask.audit",   "settings.mcp.ask.issues",
                                                      "settings.mcp.ask.broken",  "settings.mcp.ask.meta",
                                                      "settings.mcp.ask.compare", "settings.mcp.ask.export"};

// Makes an outline button with an icon and no label. A string_view need not end in a null
// character, so the length of the icon path is passed along with its pointer.
QPushButton* icon_button(const QString& id, std::string_view icon, const ui::UiPalette& palette, QWidget* parent) {
  QPushButton* button = ui::kit_button(id, QString(), ui::ButtonStyle::Outline, palette, parent,
                                       QString::fromUtf8(icon.data(), static_cast<qsizetype>(icon.size())));
  return button;
}

}  // namespace

namespace {

// One snippet of a client: its label, the buttons that copy it or open
// its install address, where it goes and the text itself.
class SnippetBlock : public QWidget {
 public:
  // Builds the widgets without a snippet: ids, the install label, path and code stay empty until
  // set_snippet fills them. The palette is read only during construction, so the reference need
  // not outlive it.
  SnippetBlock(std::function<void(const std::string&)> open, std::function<void(const std::string&)> copy,
               const ui::UiPalette& palette)
      : open_(std::move(open)), copy_(std::move(copy)) {
    QVBoxLayout* block_column = column_layout(this, palette, 0.25);
    auto* header = new QWidget(this);
    QHBoxLayout* header_row = row_layout(header, palette, 0.5);
    label_ = text_at(QString(), 0.875, palette, header, palette.muted_foreground, QFont::DemiBold);
    header_row->addWidget(label_, 1);
    install_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, header,
                              QStringLiteral("icons/external-link.svg"));
    connect(install_, &QPushButton::clicked, this, [this] {
      // Reads text_ at click time, so a block that has been given another snippet opens the
      // current address. An empty std::function throws when called, hence the check.
      if (open_) open_(text_);
    });
    header_row->addWidget(install_);
    copy_button_ = ui::kit_button(QString(), ui::tr_key("settings.copy"), ui::ButtonStyle::Outline, palette, header,
                                  QStringLiteral("icons/copy.svg"));
    connect(copy_button_, &QPushButton::clicked, this, [this] {
      if (copy_) copy_(text_);
    });
    header_row->addWidget(copy_button_);
    block_column->addWidget(header);
    path_ = text_at(QString(), 0.75, palette, this, palette.muted_foreground);
    block_column->addWidget(path_);
    code_ = mono_text(QString(), palette, this);
    code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int code_pad = ui::rem_px(palette, 0.625);
    // The first arg call fills both colours in one pass; the two that follow fill the radius and
    // then the padding, as arg replaces the lowest number still left.
    code_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; padding: %4px; }")
                             .arg(ui::css(palette.muted), ui::css(palette.foreground))
                             .arg(ui::rem_px(palette, 0.375))
                             .arg(code_pad));
    block_column->addWidget(code_);
  }

  // Puts a snippet into the block and may be called again with another one. The unaltered
  // snippet.text is kept for the buttons, while shown is what the code label displays, so copying
  // gives the full text even when the display differs.
  void set_snippet(std::size_t i, const McpSnippet& snippet, const std::string& client_name, const QString& shown) {
    text_ = snippet.text;
    label_->setText(QString::fromStdString(snippet_label(snippet)));
    // A link snippet holds an address: it gets the install button and its code label is hidden.
    // The other kinds show the code and no install button. The copy button stays in both cases.
    const bool link = snippet.kind == McpSnippetKind::link;
    install_->setVisible(link);
    install_->setObjectName(ui::element_id(QStringLiteral("op-snip"), i));
    install_->setText(ui::tr_key("settings.mcp.install_in", {arg("client", client_name)}));
    copy_button_->setObjectName(ui::element_id(QStringLiteral("cp-snip"), i));
    path_->setVisible(snippet.path.has_value());
    if (snippet.path) path_->setText(ui::tr_key("settings.mcp.paste_into", {arg("path", *snippet.path)}));
    code_->setVisible(!link);
    code_->setObjectName(ui::element_id(QStringLiteral("snippet"), i));
    // Set only on a change, so repeated updates leave the label, and a selection the user has made
    // in it, untouched.
    if (code_->text() != shown) code_->setText(shown);
  }

 private:
  std::function<void(const std::string&)> open_;
  std::function<void(const std::string&)> copy_;
  // What both buttons act on: the raw snippet text, or the address for a link.
  std::string text_;
  QLabel* label_;
  QPushButton* install_;
  QPushButton* copy_button_;
  QLabel* path_;
  QLabel* code_;
};

}  // namespace

// Creates the section's widgets once and returns them with an update function that brings them in
// line with the screen's members. State that can change, such as the server status, token
// visibility and chosen client, therefore belongs in kept.update; text set only here stays as
// built.
SettingsScreen::KeptSection SettingsScreen::build_mcp(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  // Status card.
  SectionCard status = section_card(palette, section);
  auto* toggle = new ui::ToggleSwitch(QStringLiteral("mcp-switch"), mcp_status_.running, palette);
  toggle->on_change = [this](bool on) { toggle_mcp_server(on); };
  // Title and line start empty; kept.update writes both from mcp_status_.
  const StatusRow row = status_row("icons/plug.svg", palette.foreground, QString(), QString(), palette.muted_foreground,
                                   toggle, palette, status.widget);
  row.line->setObjectName(QStringLiteral("mcp-status-line"));
  status.layout->addWidget(row.widget);
  column->addWidget(status.widget);

  // Example requests.
  SectionHeading ask = section_heading(ui::tr_key("settings.mcp.ask.title"), ui::tr_key("settings.mcp.ask.hint"),
                                       palette, section);
  SectionCard examples = section_card(palette, ask.widget, palette.muted);
  examples.layout->setSpacing(ui::rem_px(palette, 0.375));
  // Also used further down as the margin of the client panel's body.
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
  // The field is a member of the screen. Adding it to this layout makes it a child of
  // port_control, so Qt deletes it with that widget unless it is moved out first. The same holds
  // for the token and import folder fields below.
  port_row->addWidget(port_input_);
  QPushButton* port_apply = ui::kit_button(QStringLiteral("port-apply"), ui::tr_key("settings.apply"),
                                           ui::ButtonStyle::Outline, palette, port_control);
  connect(port_apply, &QPushButton::clicked, this, [this] { apply_port(); });
  port_row->addWidget(port_apply);
  port_row->addStretch(1);
  connection.layout->addWidget(hinted_setting_row(ui::tr_key("settings.mcp.port.label"),
                                                  ui::tr_key("settings.mcp.port.hint",
                                                             {arg("low", service::kLowestMcpPort),
                                                              arg("high", service::kHighestMcpPort)}),
                                                  port_control, palette,
                                                  section));

  auto* token_control = new QWidget(section);
  QHBoxLayout* token_row = row_layout(token_control, palette, 0.5);
  token_row->addWidget(token_input_, 1);
  QPushButton* show = icon_button(QStringLiteral("tok-show"), "icons/eye.svg", palette, token_control);
  connect(show, &QPushButton::clicked, this, [this] { toggle_token_visible(); });
  token_row->addWidget(show);
  QPushButton* copy = icon_button(QStringLiteral("tok-copy"), "icons/copy.svg", palette, token_control);
  connect(copy, &QPushButton::clicked, this, [this] {
    // Copies the stored token rather than the field's text, so it works the same whether the field
    // shows or masks it.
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
  // A plain QWidget does not draw a style sheet border without this attribute. The id selector in
  // the sheet keeps the border off the child widgets.
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#mcp-client-panel { border: 1px solid %1; border-radius: %2px; }")
                           .arg(ui::css(palette.border))
                           .arg(ui::rem_px(palette, 0.375)));
  QVBoxLayout* panel_column = column_layout(panel, palette, 0);
  // One pixel on each side keeps the tabs and the body from covering the border.
  panel_column->setContentsMargins(1, 1, 1, 1);
  std::vector<ui::TabItem> tabs;
  // The index stands for the client everywhere: it is cast to McpClientGroup for the name and to
  // McpClientKind for the logo, and it comes back from on_select. Both enums must therefore keep
  // the same order and run from 0 to kMcpClientCount - 1.
  for (std::size_t i = 0; i < kMcpClientCount; ++i) {
    ui::TabItem item;
    item.label = client_tab_name(static_cast<McpClientGroup>(i));
    const QPixmap logo = mcp_client_logo_pixmap(static_cast<McpClientKind>(i), 16);
    // A client without a logo gets a tab with text alone.
    if (!logo.isNull()) item.icon = QIcon(logo);
    tabs.push_back(std::move(item));
  }
  auto* strip = new ui::TabStrip(QStringLiteral("mcp-clients"), 13, 40, panel);
  strip->set_width_cell(mcp_client_tabs_width_);
  strip->on_select = [this](std::size_t i) { set_selected_mcp_client(i); };
  panel_column->addWidget(strip);
  auto* body = new QWidget(panel);
  QVBoxLayout* body_column = column_layout(body, palette, 0.75);
  body_column->setContentsMargins(pad, pad, pad, pad);
  QLabel* note = text_at(QString(), 0.75, palette, body, palette.muted_foreground);
  body_column->addWidget(note);
  // Shared because kept.update captures it by copy: every copy of the function then works on the
  // same set of rows, which has to persist from one update to the next.
  auto blocks = std::make_shared<ui::RetainedRows<QWidget>>(body_column, 1);
  panel_column->addWidget(body);
  clients.layout->addWidget(panel);
  column->addWidget(clients.widget);

  KeptSection kept;
  kept.widget = section;
  // Captures the widget pointers and the tab list by value, since the locals are gone when it
  // runs. The pointers are good only while the section exists, so the function must not be called
  // after the widget is deleted.
  kept.update = [=, this](const ui::UiPalette& now) {
    QString line;
    // The line shows the address while the server runs, otherwise the last error, and the hint to
    // turn it on only when there is neither.
    if (mcp_status_.running) line = QString::fromStdString(mcp_status_.address);
    else if (mcp_status_.error) line = QString::fromStdString(*mcp_status_.error);
    else line = ui::tr_key("settings.mcp.turn_on");
    row.title->setText(ui::tr_key(mcp_status_.running ? "settings.mcp.running" : "settings.mcp.stopped"));
    row.line->setText(line);
    set_text_colour(row.line, mcp_status_.error ? now.danger : now.muted_foreground);
    // The switch follows the server's real state, not the last click, so it returns to off when a
    // start has failed.
    if (toggle->isChecked() != mcp_status_.running) toggle->setChecked(mcp_status_.running);
    // token_visible_ drives three things together: the field's echo mode, the eye icon, and the
    // snippet text passed to set_snippet below.
    token_input_->setEchoMode(token_visible_ ? QLineEdit::Normal : QLineEdit::Password);
    show->setIcon(ui::icon(token_visible_ ? "icons/eye-off.svg" : "icons/eye.svg", now.foreground));

    // Keeps the index inside the tab range: with 5 clients, a stored 9 becomes 4, the last tab.
    const std::size_t index = std::min<std::size_t>(selected_mcp_client_, kMcpClientCount - 1);
    const auto client = static_cast<McpClientGroup>(index);
    strip->set_tabs(tabs, index, now);
    const auto note_key = client_note_key(client);
    note->setVisible(note_key.has_value());
    if (note_key) note->setText(ui::tr_key(*note_key));
    const std::vector<McpSnippet> snippets = snippets_for_client(mcp_client_snippets_, client);
    std::vector<std::string> keys;
    // The key joins client and position: the third client (index 2) with two snippets gives "2/0"
    // and "2/1". Another client thus never shares a key with it, while repeated updates for one
    // client yield the same keys.
    for (std::size_t i = 0; i < snippets.size(); ++i) keys.push_back(std::to_string(index) + "/" + std::to_string(i));
    // The blocks' callbacks hold the screen through a QPointer, which turns null when the screen
    // is destroyed, so a late click does nothing.
    QPointer<SettingsScreen> self(this);
    // The factory refers to now by reference, so it may only run during this sync call and must
    // not be stored.
    const std::vector<QWidget*> shown = blocks->sync(keys, [self, &now](const std::string&) -> QWidget* {
      return new SnippetBlock(
          [self](const std::string& address) {
            if (self && self->platform_.open_address) self->platform_.open_address(address);
          },
          [self](const std::string& text) {
            if (self) self->copy_with_notice(text, translate("settings.mcp.snippet_copied").str());
          },
          now);
    });
    // The last entry is the catch-all, so the install label gets a fixed name for it instead of
    // its tab name.
    const std::string name = index == kMcpClientCount - 1 ? std::string("Other clients") : client_tab_name(client);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // The cast holds because the factory above creates nothing but SnippetBlock. Every block is
      // refilled on each update, which is how a new token or port reaches one that already exists.
      static_cast<SnippetBlock*>(shown[i])->set_snippet(
          i, snippets[i], name,
          QString::fromStdString(shown_snippet_text(snippets[i].text, settings_.mcp_token, token_visible_)));
    }
  };
  return kept;
}

// Reads the port from the field, not from the settings. Outer spaces are dropped first, so " 8123
// " is parsed as "8123". On text that does not parse it reports the error itself and returns
// nullopt, so callers need no notice of their own.
std::optional<std::uint16_t> SettingsScreen::typed_port() {
  const QString trimmed = port_input_->text().trimmed();
  if (const auto port = parse_port_text(trimmed.toStdString())) return port;
  push_notice(ui::ToastKind::Error, ui::tr_str("settings.mcp.invalid_port", {arg("port", trimmed.toStdString())}));
  return std::nullopt;
}

// An invalid port saves nothing and the stored one stays in force. The snippets are fetched again
// and the screen redrawn either way.
void SettingsScreen::apply_port() {
  if (const auto port = typed_port()) {
    (void)change_settings([port](DesktopSettings& s) { s.mcp_port = *port; });
  }
  refresh_mcp_client_snippets();
  render();
}

// Saves the switch first and touches the server only afterwards. The port typed but not yet
// applied is saved with it, so turning the server on also takes over an edited port.
void SettingsScreen::toggle_mcp_server(bool on) {
  const auto port = typed_port();
  // A switch that cannot be saved leaves the server as it is.
  const bool saved = change_settings([&](DesktopSettings& s) {
    s.mcp_enabled = on;
    // With an invalid port the switch is still saved and the stored port is kept.
    if (port) s.mcp_port = *port;
  });
  if (!saved) {
    render();
    return;
  }
  if (on) {
    // The start takes no arguments, so the settings have to be saved before it. Its outcome comes
    // back through apply_mcp_start_result; until then mcp_status_ is unchanged and the render
    // below shows the previous state.
    ui::spawn_backend_task<SettingsScreen, Failable<McpServerStatus>>(
        this, backend_, [](Backend& backend) { return backend.start_mcp_server(); },
        [](SettingsScreen& screen, Failable<McpServerStatus> result) { screen.apply_mcp_start_result(result); });
    render();
    return;
  }
  backend_->stop_mcp_server();
  // A default status also clears an earlier error, so the line returns to the turn-on hint.
  mcp_status_ = McpServerStatus{};
  render();
}

// Finishes what toggle_mcp_server began. On failure the saved switch is set back to off, so the
// settings do not claim a server that did not start, and the status is read from the backend
// again.
void SettingsScreen::apply_mcp_start_result(const Failable<McpServerStatus>& result) {
  if (result) {
    mcp_status_ = result.value();
  } else {
    (void)change_settings([](DesktopSettings& s) { s.mcp_enabled = false; });
    push_notice(ui::ToastKind::Error, result.error());
    mcp_status_ = backend_->mcp_server_status();
  }
  // Done before render, because kept.update draws from the stored snippets and does not fetch
  // them.
  refresh_mcp_client_snippets();
  render();
}

// Only flips the flag; render brings the field, the icon and the snippets in line with it.
void SettingsScreen::toggle_token_visible() {
  token_visible_ = !token_visible_;
  render();
}

// Shared by the token button and the snippet blocks, which differ only in the notice they pass.
void SettingsScreen::copy_with_notice(const std::string& text, const std::string& notice) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  push_notice(ui::ToastKind::Success, notice);
}

// The old token stays in place everywhere if the backend reports an error.
void SettingsScreen::regenerate_token() {
  const Failable<std::string> token = backend_->regenerate_mcp_token();
  if (!token) {
    push_notice(ui::ToastKind::Error, token.error());
  } else {
    // The settings copy, the field and the snippets each hold the token, so all three are renewed
    // together. kept.update passes the settings copy and the snippet text to shown_snippet_text,
    // which would otherwise get two different tokens.
    settings_.mcp_token = token.value();
    token_input_->setText(QString::fromStdString(token.value()));
    refresh_mcp_client_snippets();
    push_notice(ui::ToastKind::Success, translate("settings.mcp.token_regenerated").str());
  }
  render();
}

// Stores the import folder, or clears it: a field that is empty or holds only spaces leaves folder
// as nullopt, and that is saved as no folder.
void SettingsScreen::apply_import_dir() {
  const QString trimmed = import_dir_input_->text().trimmed();
  std::optional<std::string> folder;
  if (!trimmed.isEmpty()) {
    const QFileInfo info(trimmed);
    // A path to a file is refused just like a missing one. Returning here keeps the stored folder,
    // and the field keeps the typed text for correction.
    if (!info.exists() || !info.isDir()) {
      push_notice(ui::ToastKind::Error,
                  ui::tr_str("settings.mcp.import_dir.invalid", {arg("path", trimmed.toStdString())}));
      render();
      return;
    }
    folder = trimmed.toStdString();
  }
  (void)change_settings([&](DesktopSettings& s) { s.mcp_import_dir = folder; });
  render();
}

// Replaces the stored snippets with the backend's current ones. Call it after a change to the
// port, the token or a server start, and before render.
void SettingsScreen::refresh_mcp_client_snippets() { mcp_client_snippets_ = backend_->mcp_client_snippets(); }

}  // namespace quarnel::app::screens
