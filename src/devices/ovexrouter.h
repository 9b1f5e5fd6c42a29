#pragma once
// The device tree: every record is a managed device (router or firewall) or a junction that only
// groups others. Each record keeps the log of what was exchanged with its device.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/cpstring.h"

// Device kind and transport, as stored in the device file.
enum DeviceKind : uint32_t {
    kDeviceCiscoIosTelnet = 0,
    kDeviceJuniperSsh = 1,
    kDeviceCiscoIosSsh = 2,
    kDevicePixTelnet = 3,
    kDevicePixSsh = 4,
    kDeviceNetscreenTelnet = 5,
    kDeviceNetscreenSsh = 6,
};
constexpr uint32_t kDeviceKindCount = 7;

// The driver family that speaks to a kind of device.
enum class DeviceFamily {
    CiscoIos,
    Juniper,
    Pix,
    Netscreen,
};

constexpr bool IsValidDeviceKind(uint32_t kind)
{
    return kind < kDeviceKindCount;
}
// The label of the editing dialog ("Cisco IOS - telnet"); null outside 0..6.
const char* DeviceKindLabel(uint32_t kind);
// Cisco IOS for kinds outside 0..6, which a record never holds.
DeviceFamily DeviceKindFamily(uint32_t kind);
bool DeviceKindUsesSsh(uint32_t kind);
// Tree icon: 1 Cisco IOS, 2 PIX, 3 Juniper, 4 NetScreen (0 is the junction's).
int DeviceKindIcon(uint32_t kind);

class OvexRouter;

// The window that shows one device's log. Records call it from worker threads while holding their
// log lock, so that what is appended and what a full refresh shows never overlap or go missing:
// an implementation must not wait for its own window thread inside these calls (post instead),
// and must not call back into the record.
class OvexLogView {
public:
    virtual ~OvexLogView() = default;
    // True when this record's log is the one on show (the record selected in the device tree).
    virtual bool IsShowing(const OvexRouter* record) const = 0;
    // Adds text at the end of the shown log.
    virtual void Append(std::string_view text) = 0;
    // Shows this text as the whole log.
    virtual void Replace(std::string_view text) = 0;
};

// Installs the process-wide log view (null removes it). Change it only while no device operation
// runs.
void SetLogView(OvexLogView* view);
OvexLogView* GetLogView();

// The device log. Workers append to it while the window thread reads it, so it has its own lock;
// readers get a copy.
class OvexRouterCache {
public:
    static constexpr size_t kMaxLogLength = 65535;

    OvexRouterCache() = default;
    OvexRouterCache(const OvexRouterCache&) = delete;
    OvexRouterCache& operator=(const OvexRouterCache&) = delete;
    virtual ~OvexRouterCache() = default;

    // True when this record's log is the one the log window shows.
    virtual bool IsShown() const = 0;

    // Appends to the log, dropping its oldest characters so that it never holds more than
    // kMaxLogLength; a longer text keeps only its own end. Shown logs are echoed to the window.
    void AppendLog(const char* text, size_t length);
    void AppendLog(std::string_view text) { AppendLog(text.data(), text.size()); }
    // "Error: " (error set) or "Warning: " before the formatted message, a line feed after it.
    void LogMessage(bool error, const char* format, ...) CP_PRINTF_FORMAT(3, 4);
    void LogMessageV(bool error, const char* format, va_list args);

    // A copy of the log as it is now.
    std::string LogText() const;
    uint32_t LogLength() const;
    // Puts the whole log into the log window.
    void ShowLog() const;

protected:
    // Receives the text appended while the log is shown (replace false) and the whole log for
    // ShowLog (replace true). Called with the log lock held.
    virtual void ShowInLogView(std::string_view text, bool replace) const;

private:
    // The newest kMaxLogLength characters of mLogText; call with the lock held.
    std::string_view VisibleLog() const;

    mutable std::mutex mLogLock;
    std::string mLogText;
};

// The operator's own credentials (Log In); each may be absent.
struct OvexCredentials {
    std::optional<std::string> mLogin;
    std::optional<std::string> mPassword;
    std::optional<std::string> mEnablePassword;

    // Overwrites the texts with zero bytes before dropping them.
    void Clear();
};

// One record of the device tree. A parent owns its children; children keep their order, which is
// the order of the device file and of the tree. Records are changed only on the window thread and
// only while no device operation runs; workers read them.
class OvexRouter : public OvexRouterCache {
public:
    static constexpr size_t kMaxText = 119;
    static constexpr uint32_t kReservedValue = 1000000;

    // Where MoveTo puts a record among its new siblings.
    enum class Place {
        First,
        After,
        Last,
    };

    // A junction with no text, override on, kind 0 and no parent.
    OvexRouter() = default;
    // Destroys all children first, then leaves the parent if it still has one.
    ~OvexRouter() override;

    bool IsShown() const override;

    // Texts are cut at a NUL and to kMaxText bytes (never inside a UTF-8 character). Description,
    // address and interfaces are lines of the device file, so a line break in them becomes a blank;
    // address and interfaces are also trimmed.
    void SetDescription(std::string_view text);
    void SetAddress(std::string_view text);
    void SetInterfaces(std::string_view text);
    void SetLogin(std::string_view text);
    void SetPassword(std::string_view text);
    void SetEnablePassword(std::string_view text);
    void SetJunction(bool junction) { mJunction = junction; }
    // Values outside 0..6 leave the kind unchanged.
    void SetKind(uint32_t kind);
    // Turning the override off also empties the three credentials.
    void SetOverrideLogin(bool override);

    const std::string& Description() const { return mDescription; }
    const std::string& Address() const { return mAddress; }
    const std::string& Interfaces() const { return mInterfaces; }
    const std::string& Login() const { return mLogin; }
    const std::string& Password() const { return mPassword; }
    const std::string& EnablePassword() const { return mEnablePassword; }
    bool IsJunction() const { return mJunction; }
    bool IsDevice() const { return !mJunction; }
    bool OverrideLogin() const { return mOverrideLogin; }
    uint32_t Kind() const { return mKind; }
    uint32_t Reserved() const { return mReserved; }
    DeviceFamily Family() const { return DeviceKindFamily(mKind); }
    bool UsesSsh() const { return DeviceKindUsesSsh(mKind); }

    // The credentials to send: the record's own with the override on, else the operator's
    // (an absent one is sent as an empty text).
    std::string LoginFor(const OvexCredentials& operatorCredentials) const;
    std::string PasswordFor(const OvexCredentials& operatorCredentials) const;
    std::string EnablePasswordFor(const OvexCredentials& operatorCredentials) const;

    // The description for a junction, "description : address" for a device.
    std::string TreeLabel() const;
    // 0 for a junction, else the kind's icon.
    int IconIndex() const;

    // Tree links.
    OvexRouter* Parent() const { return mParent; }
    size_t ChildCount() const { return mChildCount; }
    OvexRouter* FirstChild() const { return mFirstChild; }
    OvexRouter* LastChild() const;
    OvexRouter* PrevSibling() const { return mPrevSibling; }
    OvexRouter* NextSibling() const { return mNextSibling; }
    // Null when the index is not below the child count.
    OvexRouter* ChildAt(size_t index) const;
    // True when this record is `ancestor` or lies in its subtree.
    bool IsWithin(const OvexRouter* ancestor) const;

    // Adopts a record that has no parent: as the last child, or behind `after` (first when
    // `after` is null). `after` must be a child of this record. Returns the adopted record.
    OvexRouter* AppendChild(std::unique_ptr<OvexRouter> child);
    OvexRouter* InsertChild(std::unique_ptr<OvexRouter> child, OvexRouter* after);
    // A new record appended as the last child.
    OvexRouter* AddNewChild();
    // Takes a child out of the tree and hands it back; null when it is not a child of this record.
    std::unique_ptr<OvexRouter> UnlinkChild(OvexRouter* child);
    // Destroys every descendant.
    void DestroyChildren();

    // Moves this record with its subtree under newParent: first, behind `after` (a child of
    // newParent), or last. False, and nothing moved, for the root, a place inside the record's own
    // subtree, or an `after` that is not a child of newParent.
    bool MoveTo(OvexRouter* newParent, Place place, OvexRouter* after = nullptr);

    // Calls fn for every descendant, depth first in tree order (not for this record). fn must not
    // change the tree.
    void ForEachDescendant(const std::function<void(OvexRouter&)>& fn) const;
    // The next record after `current` in depth-first order within the subtree of this record; null
    // at the end. Start with this record itself.
    OvexRouter* NextInSubtree(const OvexRouter* current) const;

protected:
    void ShowInLogView(std::string_view text, bool replace) const override;

private:
    void Link(OvexRouter* child, OvexRouter* after);
    void Unlink(OvexRouter* child);

    std::string mDescription;
    bool mJunction = true;
    bool mOverrideLogin = true;
    std::string mAddress;
    std::string mLogin;
    std::string mPassword;
    std::string mEnablePassword;
    uint32_t mKind = kDeviceCiscoIosTelnet;
    uint32_t mReserved = kReservedValue;
    std::string mInterfaces;

    OvexRouter* mParent = nullptr;
    size_t mChildCount = 0;
    OvexRouter* mFirstChild = nullptr;
    OvexRouter* mLastChild = nullptr;
    OvexRouter* mPrevSibling = nullptr;
    OvexRouter* mNextSibling = nullptr;
};
