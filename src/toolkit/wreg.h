#pragma once
// WReg: the settings store. Two key=value files: a machine-wide one that gives defaults (written by
// an administrator or an installer) and the user's own. A read takes the user's value first, then
// the machine's, then the caller's default; writes go to the user's file only, so a machine value
// never hides a user's later change. Texts keep their leading and trailing blanks.
//
// Files: $OVEX_SETTINGS_MACHINE or /etc/xdg/<company>/<product>-<major>.x.conf, and
// $OVEX_SETTINGS_USER or $XDG_CONFIG_HOME (default ~/.config)/<company>/<product>-<major>.x.conf.

#include <QString>
#include <memory>
#include <optional>

class QHeaderView;
class QSettings;
class QWidget;

class WReg {
public:
    WReg();
    virtual ~WReg();
    WReg(const WReg&) = delete;
    WReg& operator=(const WReg&) = delete;

    // Opens the two stores under company/product/major (the settings key of the program).
    void SetKeyPath(const QString& companyKey, const QString& productName, const QString& majorVersion);
    QString MachineFile() const;
    QString UserFile() const;

    // True when a stored value was found; `value` is the default otherwise. A stored text that is
    // not a number counts as absent.
    bool ReadInt(const QString& name, int& value, int defaultValue) const;
    int ReadInt(const QString& name, int defaultValue) const;
    bool ReadBool(const QString& name, bool defaultValue) const;
    // Texts longer than maxLength count as absent (the default is returned).
    QString ReadText(const QString& name, const QString& defaultValue = {}, int maxLength = 259) const;
    void WriteInt(const QString& name, int value);
    void WriteBool(const QString& name, bool value) { WriteInt(name, value ? 1 : 0); }
    void WriteText(const QString& name, const QString& value);

    // Position (and size) of a top-level window under N_x, N_y, N_dx, N_dy; names of 94
    // characters or more are neither saved nor restored.
    void SaveWindowPos(const QString& name, const QWidget* window, bool withSize);
    // A stored position off every screen is not used (the window stays where it is); true when
    // the stored position was used.
    bool RestoreWindowPos(const QString& name, QWidget* window, bool withSize) const;
    // Column widths under "<prefix>_col<i>"; prefixes of 80 characters or more are ignored.
    void SaveColumnWidths(const QString& prefix, const QHeaderView* header, int columns);
    void RestoreColumnWidths(const QString& prefix, QHeaderView* header, int columns) const;

private:
    std::optional<QString> Lookup(const QString& name) const;

    std::unique_ptr<QSettings> mMachine;
    std::unique_ptr<QSettings> mUser;
};

// Pure rules of window placement, kept apart so they can be tested without a screen.
struct WRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// A stored top-left point is kept when it lies inside some screen with 20 pixels to spare right
// and below; otherwise (0, 0). Negative coordinates count as 0 first.
void ClampToScreens(int& x, int& y, const WRect* screens, int count);
