#pragma once
// The device tree: every record is a managed device (router or firewall) or a junction that only
// groups others. Each record keeps the log of what was exchanged with its device (devicelog.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devices/credentials.h"
#include "devices/devicekind.h"
#include "devices/devicelog.h"

// One record of the device tree. A parent owns its children; children keep their order, which is
// the order of the device file and of the tree. Records are changed only on the window thread:
// by the operator while no device operation runs, and by the completion of an operation (an
// interface substitution) while no other operation of that record runs. Workers only read their
// own record and append to its log.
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
    void ShowInLogView(std::string_view text, bool replace, uint64_t position) const override;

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
