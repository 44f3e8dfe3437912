#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class Defaults;

// A setting: its flat lowerCamelCase key, the type of its value and the value it has when nothing
// (or a value of another type) is stored.
template<typename T>
struct SettingKey
{
    QString name;
    T fallback;
};

// The settings keys, each declared once with its type and default. Readers with a rule of their
// own (a threshold where 0 means unset, a value that must have exactly its type) keep the rule and
// take name and default from here.
//
// The keys are objects with dynamic initialisation: code that runs before main() (a static of
// another file) binds a reference to `name`, never a copy.
namespace settingKeys {

// ---- Look ------------------------------------------------------------------------------------

// The application's look, by its AppAppearance name.
inline const SettingKey<QString> appearance {QStringLiteral("appearance"), QStringLiteral("dark")};
// The colour scheme of new sessions, by name.
inline const SettingKey<QString> defaultTheme {QStringLiteral("defaultTheme"),
                                               QStringLiteral("Vornhelm OLED")};
// The custom look being built (JSON text) and the looks the user saved (a JSON array, as text);
// a saved list that cannot be read is set aside under the second key.
inline const SettingKey<QByteArray> customTheme {QStringLiteral("customTheme"), {}};
inline const SettingKey<QByteArray> savedThemes {QStringLiteral("savedThemes"), {}};
inline const SettingKey<QByteArray> savedThemesUnreadable {QStringLiteral("savedThemes.unreadable"), {}};
// Keyword highlighting, and the user's own words for each colour (one per line).
inline const SettingKey<bool> highlightKeywords {QStringLiteral("highlightKeywords"), true};
inline const SettingKey<QString> highlightRed {QStringLiteral("highlightRed"), QString()};
inline const SettingKey<QString> highlightYellow {QStringLiteral("highlightYellow"), QString()};
inline const SettingKey<QString> highlightGreen {QStringLiteral("highlightGreen"), QString()};

// ---- Terminal text ---------------------------------------------------------------------------

// The font family of new sessions; empty: the system's fixed font.
inline const SettingKey<QString> defaultFontName {QStringLiteral("defaultFontName"), QString()};
// The size of new sessions, in points.
inline const SettingKey<double> defaultFontSize {QStringLiteral("defaultFontSize"), 14.0};
// Stored default sizes below this (or not a number) mean the default.
inline constexpr double smallestDefaultFontSize = 8;
// 400, 500 or 600; anything else reads as 500.
inline const SettingKey<qint64> fontWeight {QStringLiteral("fontWeight"), 500};
inline const SettingKey<bool> copyOnSelect {QStringLiteral("copyOnSelect"), false};
// Programs in a session may set the clipboard (OSC 52) without asking.
inline const SettingKey<bool> allowHostClipboard {QStringLiteral("allowHostClipboard"), false};

// ---- Window and panels -----------------------------------------------------------------------

// Where the two panels go, by its PanelLayout name.
inline const SettingKey<QString> panelLayout {QStringLiteral("panelLayout"), QStringLiteral("split")};
// The commands panel: "collapsible", "docked" or "floating".
inline const SettingKey<QString> commandPanelMode {QStringLiteral("commandPanelMode"),
                                                   QStringLiteral("collapsible")};
// The combined panel's tab: "sessions" or "commands".
inline const SettingKey<QString> panelSideTab {QStringLiteral("panelSideTab"), QStringLiteral("sessions")};
// The former "pinned" switch of the commands panel, read once as "docked".
inline const SettingKey<bool> commandsPinned {QStringLiteral("commandsPinned"), false};
inline const SettingKey<bool> floatingCommandsOnTop {QStringLiteral("floatingCommandsOnTop"), true};
// Panel widths, in pixels.
inline const SettingKey<double> sessionsPanelWidth {QStringLiteral("sessionsPanelWidth"), 260};
inline const SettingKey<double> commandsWidth {QStringLiteral("commandsWidth"), 300};
inline const SettingKey<double> combinedWidth {QStringLiteral("combinedWidth"), 580};
inline const SettingKey<double> combinedSessionsWidth {QStringLiteral("combinedSessionsWidth"), 260};
// The side-by-side panel shows commands on the left.
inline const SettingKey<bool> pairSwapped {QStringLiteral("pairSwapped"), false};
// The settings window's last tab.
inline const SettingKey<QString> settingsTab {QStringLiteral("settingsTab"), QStringLiteral("general")};
// Milliseconds before a tool tip shows.
inline const SettingKey<qint64> toolTipDelay {QStringLiteral("NSInitialToolTipDelay"), 0};
// The games window's frame (QWidget::saveGeometry).
inline const SettingKey<QByteArray> gamesFrame {QStringLiteral("NSWindow Frame VornhelmGames"), {}};

// ---- Session list ----------------------------------------------------------------------------

inline const SettingKey<bool> compactSessions {QStringLiteral("compactSessions"), true};
inline const SettingKey<bool> sidebarShowRecent {QStringLiteral("sidebarShowRecent"), true};
inline const SettingKey<bool> sidebarFavoritesOpen {QStringLiteral("sidebarFavoritesOpen"), true};
inline const SettingKey<bool> sidebarRecentOpen {QStringLiteral("sidebarRecentOpen"), true};
// Expanded folders (one path a line) and sessions whose web pages show (ids, comma-separated).
inline const SettingKey<QString> expandedSessionFolders {QStringLiteral("expandedSessionFolders"),
                                                         QStringLiteral("Sessions")};
inline const SettingKey<QString> expandedWebSessions {QStringLiteral("expandedWebSessions"), QString()};
// Session ids, newest first / in the order added.
inline const SettingKey<QStringList> recentSessions {QStringLiteral("recentSessions"), {}};
inline const SettingKey<QStringList> favoriteSessions {QStringLiteral("favoriteSessions"), {}};

// ---- Commands --------------------------------------------------------------------------------

// Expanded command groups, one a line.
inline const SettingKey<QString> expandedCommandGroups {QStringLiteral("expandedCommandGroups"), QString()};
// The values last typed into each template, by command id.
inline const SettingKey<QVariantMap> templateValues {QStringLiteral("templateValues"), {}};

// ---- Compose and sending ---------------------------------------------------------------------

// "collapsible", "docked" or "floating".
inline const SettingKey<QString> composeMode {QStringLiteral("composeMode"), QStringLiteral("collapsible")};
inline const SettingKey<bool> floatingComposeOnTop {QStringLiteral("floatingComposeOnTop"), true};
inline const SettingKey<double> composeHeight {QStringLiteral("composeHeight"), 200};
// The file browser's transfer queue.
inline const SettingKey<double> transferQueueHeight {QStringLiteral("transferQueueHeight"), 170};
inline const SettingKey<QString> composeDraft {QStringLiteral("composeDraft"), QString()};
inline const SettingKey<bool> composeSkipComments {QStringLiteral("composeSkipComments"), false};
inline const SettingKey<bool> composeSkipBlank {QStringLiteral("composeSkipBlank"), false};
// Delays between sent lines and between typed characters, in milliseconds.
inline const SettingKey<qint64> composeLineDelay {QStringLiteral("composeLineDelay"), 0};
inline const SettingKey<qint64> charDelayMs {QStringLiteral("charDelayMs"), 0};

// ---- Logs ------------------------------------------------------------------------------------

// Absent: the standard log folder.
inline const SettingKey<QString> logFolderPath {QStringLiteral("logFolderPath"), QString()};
inline const SettingKey<bool> logPerSessionFolder {QStringLiteral("logPerSessionFolder"), false};
inline const SettingKey<bool> autoLogAll {QStringLiteral("autoLogAll"), false};
inline const SettingKey<bool> autoLogLocalShell {QStringLiteral("autoLogLocalShell"), false};
inline const SettingKey<bool> logTimestampsAll {QStringLiteral("logTimestampsAll"), false};
inline const SettingKey<bool> commandLog {QStringLiteral("commandLog"), false};
inline const SettingKey<bool> hideShareLogReminder {QStringLiteral("hideShareLogReminder"), false};
inline const SettingKey<bool> showShareLogButton {QStringLiteral("showShareLogButton"), true};

// ---- The wait clock --------------------------------------------------------------------------

inline const SettingKey<bool> waitClockOn {QStringLiteral("waitClockOn"), false};
// Seconds before the clock shows.
inline const SettingKey<double> waitClockMinSeconds {QStringLiteral("waitClockMinSeconds"), 2.0};
inline const SettingKey<bool> waitClockNotify {QStringLiteral("waitClockNotify"), true};
inline const SettingKey<bool> waitClockSound {QStringLiteral("waitClockSound"), false};
// The user's own prompt pattern (a regular expression); empty: none.
inline const SettingKey<QString> waitClockPattern {QStringLiteral("waitClockPattern"), QString()};
// "off", "small", "medium" or "large".
inline const SettingKey<QString> waitClockBigSize {QStringLiteral("waitClockBigSize"),
                                                   QStringLiteral("medium")};
// "top" or "bottom".
inline const SettingKey<QString> waitClockBigPosition {QStringLiteral("waitClockBigPosition"),
                                                       QStringLiteral("top")};
// Where the user dragged the big clock, from its place.
inline const SettingKey<double> waitClockOffsetX {QStringLiteral("waitClockOffsetX"), 0.0};
inline const SettingKey<double> waitClockOffsetY {QStringLiteral("waitClockOffsetY"), 0.0};
// Ids of the sessions whose clock the user hid.
inline const SettingKey<QStringList> waitClockHiddenSessions {QStringLiteral("waitClockHiddenSessions"), {}};

// ---- Fun -------------------------------------------------------------------------------------

inline const SettingKey<bool> breakTimeOn {QStringLiteral("breakTimeOn"), false};
// The break presets (JSON); an unreadable list is set aside under the second key.
inline const SettingKey<QByteArray> breakTimePresets {QStringLiteral("breakTimePresets"), {}};
inline const SettingKey<QByteArray> breakTimePresetsUnreadable {QStringLiteral("breakTimePresetsUnreadable"),
                                                                {}};
// "off", "decor" or "full"; the holiday shown ("auto": by the calendar).
inline const SettingKey<QString> holidayMode {QStringLiteral("holidayMode"), QStringLiteral("off")};
inline const SettingKey<QString> holidayPick {QStringLiteral("holidayPick"), QStringLiteral("auto")};
// The games' scores: one JSON object as text.
inline const SettingKey<QString> gamesScores {QStringLiteral("gamesScores"), QString()};

// ---- Updates ---------------------------------------------------------------------------------

inline const SettingKey<bool> autoCheckUpdates {QStringLiteral("autoCheckUpdates"), true};
// Set by the administrator only (the managed file).
inline const SettingKey<bool> disableAutoUpdate {QStringLiteral("DisableAutoUpdate"), false};
inline const SettingKey<QString> proxyServer {QStringLiteral("ProxyServer"), QString()};
// Seconds since the epoch.
inline const SettingKey<double> lastUpdateCheck {QStringLiteral("lastUpdateCheck"), 0};
inline const SettingKey<QString> skippedUpdateVersion {QStringLiteral("skippedUpdateVersion"), QString()};

// ---- Connections and imports -----------------------------------------------------------------

// Certificates the user accepted, by host.
inline const SettingKey<QVariantMap> ftpTrustedCertificates {QStringLiteral("ftpTrustedCertificates"), {}};
inline const SettingKey<QVariantMap> webTrustedCertificates {QStringLiteral("webTrustedCertificates"), {}};
inline const SettingKey<QVariantMap> netboxTrustedCertificates {QStringLiteral("netboxTrustedCertificates"),
                                                                {}};
inline const SettingKey<QString> netboxURL {QStringLiteral("netboxURL"), QString()};
inline const SettingKey<QString> netboxUsername {QStringLiteral("netboxUsername"), QString()};
inline const SettingKey<bool> netboxVMs {QStringLiteral("netboxVMs"), true};
inline const SettingKey<bool> netboxActiveOnly {QStringLiteral("netboxActiveOnly"), true};
inline const SettingKey<bool> netboxInsecure {QStringLiteral("netboxInsecure"), false};
// NetBox addresses the user allowed over plain HTTP.
inline const SettingKey<QStringList> netboxPlainHTTPAddresses {QStringLiteral("netboxPlainHTTPAddresses"),
                                                               {}};
// What the last import added, for its undo.
inline const SettingKey<QByteArray> lastImport {QStringLiteral("lastImport"), {}};
// Java Web Start sessions: the folders and program used (blank: the default), and the hosts
// already asked about. The deployment folder's default is "~/.java/deployment".
inline const SettingKey<QString> javaDeploymentFolder {QStringLiteral("javaDeploymentFolder"), QString()};
inline const SettingKey<QString> javaSystemDeploymentFile {
    QStringLiteral("javaSystemDeploymentFile"), QStringLiteral("/etc/.java/deployment/deployment.config")};
inline const SettingKey<QString> javaWebStartLauncher {QStringLiteral("javaWebStartLauncher"),
                                                       QStringLiteral("javaws")};
inline const SettingKey<QString> openWebStartAddress {QStringLiteral("openWebStartAddress"),
                                                      QStringLiteral("https://openwebstart.com/")};
inline const SettingKey<QStringList> javaExceptionAsked {QStringLiteral("javaExceptionAsked"), {}};

// ---- Stores kept in the settings -------------------------------------------------------------

inline const SettingKey<QByteArray> monitorConfig {QStringLiteral("monitorConfig"), {}};
inline const SettingKey<QVariant> networkProfiles {QStringLiteral("networkProfiles"), {}};
// An unreadable stored profile list is kept here before the first save replaces it.
inline const SettingKey<QVariant> networkProfilesUnreadable {QStringLiteral("networkProfilesUnreadable"), {}};
inline const SettingKey<QByteArray> tftpSettings {QStringLiteral("tftpSettings"), {}};
inline const SettingKey<QByteArray> ftpSettings {QStringLiteral("ftpSettings"), {}};

// ---- One-time steps, done once per user ------------------------------------------------------

inline const SettingKey<bool> migratedFromPelzix {QStringLiteral("migratedFromPelzix"), false};
// The two renamings of the built-in schemes.
inline const SettingKey<bool> themeNamesMigrated1 {QStringLiteral("themeNamesMigrated1"), false};
inline const SettingKey<bool> themeNamesMigrated2 {QStringLiteral("themeNamesMigrated2"), false};
inline const SettingKey<bool> defaultThemeKept1 {QStringLiteral("defaultThemeKept1"), false};
inline const SettingKey<bool> defaultThemeKept2 {QStringLiteral("defaultThemeKept2"), false};
inline const SettingKey<bool> templatesSeeded {QStringLiteral("templatesSeeded"), false};
inline const SettingKey<bool> demoSetSeeded {QStringLiteral("demoSetSeeded"), false};
inline const SettingKey<bool> sessionsManualOrder {QStringLiteral("sessionsManualOrder"), false};
inline const SettingKey<bool> commandsManualOrder {QStringLiteral("commandsManualOrder"), false};

} // namespace settingKeys

// The stored value of a key, or its default when the key is absent. A stored value is read as
// Defaults reads it: Booleans and numbers converted from other types (an unconvertible value is false
// or 0); a text or list stored as another type reads as the default.
bool setting(const Defaults& defaults, const SettingKey<bool>& key);
qint64 setting(const Defaults& defaults, const SettingKey<qint64>& key);
double setting(const Defaults& defaults, const SettingKey<double>& key);
QString setting(const Defaults& defaults, const SettingKey<QString>& key);
QStringList setting(const Defaults& defaults, const SettingKey<QStringList>& key);

// "defaultFontSize" as stored when it is at least the smallest size, else 14.
double storedDefaultFontSize(const Defaults& defaults);
