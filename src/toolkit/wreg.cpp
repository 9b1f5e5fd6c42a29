/*
 * Stores settings in two INI files through QSettings. Lookup reads the user file first and then
 * the machine file. Writes go to the user file only and are flushed at once. Window positions and
 * column widths are kept as integers under suffixed names. Their placement rule is the stand-alone
 * ClampToScreens. The constructor opens the stores under a fixed key; SetKeyPath replaces both
 * stores when the program's own key is known.
 */
#include "wreg.h"

#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <vector>

namespace {

// Window names of this length or more are neither saved nor restored.
constexpr int kMaxWindowName = 94;
constexpr int kMaxColumnPrefix = 80;
// Restored windows and columns are never made smaller than these sizes.
constexpr int kMinWindowSize = 20;
constexpr int kMinColumnWidth = 10;

QString EnvOr(const char* variable, const QString& fallback)
{
    const QByteArray value = qgetenv(variable);
    // A variable that is set but empty counts as unset.
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

std::unique_ptr<QSettings> OpenStore(const QString& path)
{
    auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // Keeps each lookup to this one file.
    store->setFallbacksEnabled(false);
    return store;
}

}  // namespace

WReg::WReg()
{
    // A built-in key lets reads work before WApp::InitSettingsKey calls SetKeyPath again.
    SetKeyPath(QStringLiteral("quillon"), QStringLiteral("Ovex"), QStringLiteral("5"));
}

WReg::~WReg() = default;

void WReg::SetKeyPath(const QString& companyKey, const QString& productName, const QString& majorVersion)
{
    // Example: company "c", product "P", major "5" give "c/P-5.x.conf" under both folders.
    const QString file = companyKey + QLatin1Char('/') + productName + QLatin1Char('-') + majorVersion +
                         QStringLiteral(".x.conf");
    QString configHome = EnvOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    // Each call replaces both stores. Earlier writes are already on disk because every write
    // syncs.
    mMachine = OpenStore(EnvOr("OVEX_SETTINGS_MACHINE", QStringLiteral("/etc/xdg/") + file));
    mUser = OpenStore(EnvOr("OVEX_SETTINGS_USER", configHome + QLatin1Char('/') + file));
}

QString WReg::MachineFile() const
{
    return mMachine->fileName();
}

QString WReg::UserFile() const
{
    return mUser->fileName();
}

std::optional<QString> WReg::Lookup(const QString& name) const
{
    // An empty name is never found.
    if (name.isEmpty())
        return std::nullopt;
    // The first store that has the name wins, so a user value hides the machine value.
    for (QSettings* store : {mUser.get(), mMachine.get()}) {
        const QVariant value = store->value(name);
        if (value.isValid())
            return value.toString();
    }
    return std::nullopt;
}

bool WReg::ReadInt(const QString& name, int& value, int defaultValue) const
{
    // The default is set first, so every failure path returns it.
    value = defaultValue;
    const std::optional<QString> text = Lookup(name);
    if (!text)
        return false;
    bool ok = false;
    // Blanks are trimmed, so " 42 " reads as 42, while "4x" counts as absent.
    const int number = text->trimmed().toInt(&ok);
    if (!ok)
        return false;
    value = number;
    return true;
}

int WReg::ReadInt(const QString& name, int defaultValue) const
{
    int value = defaultValue;
    ReadInt(name, value, defaultValue);
    return value;
}

bool WReg::ReadBool(const QString& name, bool defaultValue) const
{
    // Any non-zero number is true. A non-number falls back to the default.
    return ReadInt(name, defaultValue ? 1 : 0) != 0;
}

QString WReg::ReadText(const QString& name, const QString& defaultValue, int maxLength) const
{
    const std::optional<QString> text = Lookup(name);
    // With the default limit of 259, a text of 260 characters gives the default.
    if (!text || text->size() > maxLength)
        return defaultValue;
    return *text;
}

void WReg::WriteInt(const QString& name, int value)
{
    if (name.isEmpty())
        return;
    // Integers are stored as text, and the file is synced after each write.
    mUser->setValue(name, QString::number(value));
    mUser->sync();
}

void WReg::WriteText(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return;
    mUser->setValue(name, value);
    mUser->sync();
}

void WReg::SaveWindowPos(const QString& name, const QWidget* window, bool withSize)
{
    if (!window || name.size() >= kMaxWindowName)
        return;
    // The normal (not maximised) rectangle; the position includes the frame, the size does not.
    const QRect normal = window->isMaximized() || window->isMinimized() ? window->normalGeometry()
                                                                         : window->geometry();
    // The frame's left and top thickness. Example: client at (108,130) and frame at (100,100)
    // store the position (100,100) of a normal window.
    const QPoint frameOffset = window->geometry().topLeft() - window->frameGeometry().topLeft();
    WriteInt(name + QStringLiteral("_x"), normal.x() - frameOffset.x());
    WriteInt(name + QStringLiteral("_y"), normal.y() - frameOffset.y());
    if (withSize) {
        WriteInt(name + QStringLiteral("_dx"), normal.width());
        WriteInt(name + QStringLiteral("_dy"), normal.height());
    }
}

void ClampToScreens(int& x, int& y, const WRect* screens, int count)
{
    // Negative coordinates become 0 first.
    x = std::max(x, 0);
    y = std::max(y, 0);
    for (int i = 0; i < count; ++i) {
        const WRect& s = screens[i];
        // A point counts only with 20 pixels to spare. On a 1920x1080 screen at the origin, x 1899
        // is kept but x 1900 is not.
        if (s.x <= x && x < s.x + s.width - 20 && s.y <= y && y < s.y + s.height - 20)
            return;
    }
    // With no matching screen, or a count of 0, the point goes to the origin.
    x = 0;
    y = 0;
}

bool WReg::RestoreWindowPos(const QString& name, QWidget* window, bool withSize) const
{
    if (!window || name.size() >= kMaxWindowName)
        return false;
    const QPoint current = window->pos();
    int x = 0, y = 0;
    // The y value is read only when x was found, so a missing x makes the whole position absent.
    const bool stored = ReadInt(name + QStringLiteral("_x"), x, current.x()) &&
                        ReadInt(name + QStringLiteral("_y"), y, current.y());
    std::vector<WRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        screens.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    bool used = stored;
    // With no screens known, the stored point is used as it is.
    if (stored && !screens.empty()) {
        int clampedX = x, clampedY = y;
        ClampToScreens(clampedX, clampedY, screens.data(), static_cast<int>(screens.size()));
        // Moved to the origin means it was off every screen.
        used = clampedX == std::max(x, 0) && clampedY == std::max(y, 0);
        x = clampedX;
        y = clampedY;
    }
    if (used)
        window->move(x, y);
    if (withSize) {
        // The current size is the default; stored sizes below 20 are raised to 20.
        const int dx = std::max(ReadInt(name + QStringLiteral("_dx"), window->width()), kMinWindowSize);
        const int dy = std::max(ReadInt(name + QStringLiteral("_dy"), window->height()), kMinWindowSize);
        window->resize(dx, dy);
    }
    return used;
}

void WReg::SaveColumnWidths(const QString& prefix, const QHeaderView* header, int columns)
{
    if (!header || prefix.size() >= kMaxColumnPrefix)
        return;
    // Stops at the first zero-width section and never goes past the header's own count.
    for (int i = 0; i < columns && i < header->count(); ++i) {
        const int width = header->sectionSize(i);
        if (width == 0)
            break;
        WriteInt(prefix + QStringLiteral("_col") + QString::number(i), width);
    }
}

void WReg::RestoreColumnWidths(const QString& prefix, QHeaderView* header, int columns) const
{
    if (!header || prefix.size() >= kMaxColumnPrefix)
        return;
    for (int i = 0; i < columns && i < header->count(); ++i) {
        // The same zero-width stop as in saving keeps the saved and restored columns in step; the
        // current width is the default.
        const int width = header->sectionSize(i);
        if (width == 0)
            break;
        const int stored = ReadInt(prefix + QStringLiteral("_col") + QString::number(i), width);
        // Stored widths below 10 are raised to 10.
        header->resizeSection(i, std::max(stored, kMinColumnWidth));
    }
}
