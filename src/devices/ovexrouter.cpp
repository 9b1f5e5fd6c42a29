/*
 * Implements the device-tree record. Text setters normalise their input through RecordText, and
 * the credential getters choose between the record's own texts and the operator's. Each parent
 * keeps its children in an intrusive doubly linked list with first, last and count fields.
 * Children are owned through raw links: InsertChild adopts them, UnlinkChild hands them back, and
 * DestroyChildren deletes them. Traversal walks that list in depth-first order, without recursion.
 */
#include "devices/ovexrouter.h"

#include <new>

#include "support/cpassert.h"
#include "support/cptext.h"

namespace {
// Where to cut a text to at most `max` bytes without splitting a UTF-8 character in two.
size_t CutPoint(std::string_view text, size_t max)
{
    // A text that already fits is kept whole.
    if (text.size() <= max)
        return text.size();
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // A cut at max is clean when the byte there is not a continuation byte, because bytes 0..max-1
    // then hold only whole characters.
    if ((byte(max) & 0xC0) != 0x80)
        return max;
    // Byte max continues a character, so the loop looks back at most three bytes for that
    // character's lead byte. Three is the most continuation bytes a UTF-8 character has.
    for (size_t j = max; j > 0 && max - j < 3;) {
        --j;
        unsigned char c = byte(j);
        if ((c & 0xC0) == 0x80)
            continue;
        size_t length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 && c < 0xE0 ? 2 : 1;
        // The cut moves before the lead byte when its character would run past max. Example: bytes
        // 61 C3 A9 with max 2: byte 2 is A9, j=1 finds C3 with length 2, and 1+2 > 2, so the cut
        // is at 1.
        return j + length > max ? j : max;
    }
    return max;
}

// A record text: up to a NUL and at most kMaxText bytes. Plain texts are lines of the device file,
// so a line break in one becomes a blank; credentials are stored encoded and keep every byte.
enum class TextKind {
    Line,
    TrimmedLine,
    Secret,
};

std::string RecordText(std::string_view text, TextKind kind)
{
    // Everything from the first NUL on is dropped; a text without one is kept whole, since find
    // then answers npos.
    text = text.substr(0, text.find('\0'));
    std::string out(text);
    if (kind != TextKind::Secret) {
        for (char& c : out) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
    }
    // Trimming comes before the cut, so the byte limit counts only kept text. The second,
    // right-only trim removes a blank that the cut may leave at the end.
    bool trim = kind == TextKind::TrimmedLine;
    if (trim)
        cpTrim(out);
    out.resize(CutPoint(out, OvexRouter::kMaxText));
    if (trim)
        cpTrimRight(out);
    return out;
}
}

// ---- records ----

OvexRouter::~OvexRouter()
{
    // DestroyChildren clears each child's parent link before deleting it, so no child's destructor
    // calls back into this record.
    DestroyChildren();
    // A record that is still linked leaves its parent's list, keeping the parent's ends and count
    // correct.
    if (mParent)
        mParent->Unlink(this);
}

bool OvexRouter::IsShown() const
{
    OvexLogView* view = GetLogView();
    return view && view->IsShowing(this);
}

void OvexRouter::ShowInLogView(std::string_view text, bool replace, uint64_t position) const
{
    OvexLogView* view = GetLogView();
    if (!view)
        return;
    if (replace)
        view->ReplaceAt(this, text, position);
    else
        view->AppendAt(this, text, position);
}

void OvexRouter::SetDescription(std::string_view text)
{
    mDescription = RecordText(text, TextKind::Line);
}

void OvexRouter::SetAddress(std::string_view text)
{
    mAddress = RecordText(text, TextKind::TrimmedLine);
}

void OvexRouter::SetInterfaces(std::string_view text)
{
    mInterfaces = RecordText(text, TextKind::TrimmedLine);
}

void OvexRouter::SetLogin(std::string_view text)
{
    // The new text is built before WipeSecret touches the old one, so input that views the current
    // login is read first. The two setters below keep the same order.
    std::string value = RecordText(text, TextKind::Secret);
    WipeSecret(mLogin);
    mLogin = std::move(value);
}

void OvexRouter::SetPassword(std::string_view text)
{
    std::string value = RecordText(text, TextKind::Secret);
    WipeSecret(mPassword);
    mPassword = std::move(value);
}

void OvexRouter::SetEnablePassword(std::string_view text)
{
    std::string value = RecordText(text, TextKind::Secret);
    WipeSecret(mEnablePassword);
    mEnablePassword = std::move(value);
}

void OvexRouter::SetKind(uint32_t kind)
{
    // An invalid kind is ignored, so mKind keeps its last accepted value.
    if (IsValidDeviceKind(kind))
        mKind = kind;
}

void OvexRouter::SetOverrideLogin(bool override)
{
    mOverrideLogin = override;
    if (!override) {
        WipeSecret(mLogin);
        WipeSecret(mPassword);
        WipeSecret(mEnablePassword);
    }
}

std::string OvexRouter::LoginFor(const OvexCredentials& operatorCredentials) const
{
    // With the override on, the record's own text is sent even when it is empty, and the
    // operator's is never consulted.
    if (mOverrideLogin)
        return mLogin;
    return operatorCredentials.mLogin.value_or(std::string());
}

std::string OvexRouter::PasswordFor(const OvexCredentials& operatorCredentials) const
{
    if (mOverrideLogin)
        return mPassword;
    return operatorCredentials.mPassword.value_or(std::string());
}

std::string OvexRouter::EnablePasswordFor(const OvexCredentials& operatorCredentials) const
{
    if (mOverrideLogin)
        return mEnablePassword;
    return operatorCredentials.mEnablePassword.value_or(std::string());
}

std::string OvexRouter::TreeLabel() const
{
    if (mJunction)
        return mDescription;
    return mDescription + " : " + mAddress;
}

int OvexRouter::IconIndex() const
{
    return mJunction ? 0 : DeviceKindIcon(mKind);
}

OvexRouter* OvexRouter::LastChild() const
{
    return mLastChild;
}

OvexRouter* OvexRouter::ChildAt(size_t index) const
{
    // The count check guarantees that every step of the walk below finds a next sibling; the cost
    // is one step per position.
    if (index >= mChildCount)
        return nullptr;
    OvexRouter* child = mFirstChild;
    while (index-- > 0)
        child = child->mNextSibling;
    return child;
}

bool OvexRouter::IsWithin(const OvexRouter* ancestor) const
{
    // The walk starts at this record, so a record counts as within itself.
    for (const OvexRouter* p = this; p; p = p->mParent) {
        if (p == ancestor)
            return true;
    }
    return false;
}

void OvexRouter::Link(OvexRouter* child, OvexRouter* after)
{
    CP_ASSERT(child && !child->mParent);
    CP_ASSERT(!after || after->mParent == this);
    child->mParent = this;
    child->mPrevSibling = after;
    // Example: for children A, B, Link(X, A) puts X between them. B's previous link and A's next
    // link become X, and the count rises to 3. A null after makes X the first child.
    child->mNextSibling = after ? after->mNextSibling : mFirstChild;
    if (child->mNextSibling)
        child->mNextSibling->mPrevSibling = child;
    else
        mLastChild = child;
    if (after)
        after->mNextSibling = child;
    else
        mFirstChild = child;
    ++mChildCount;
}

void OvexRouter::Unlink(OvexRouter* child)
{
    CP_ASSERT(child && child->mParent == this);
    if (child->mPrevSibling)
        child->mPrevSibling->mNextSibling = child->mNextSibling;
    else
        mFirstChild = child->mNextSibling;
    if (child->mNextSibling)
        child->mNextSibling->mPrevSibling = child->mPrevSibling;
    else
        mLastChild = child->mPrevSibling;
    // Clearing the links lets the child be linked again, which Link's assertion requires.
    child->mParent = nullptr;
    child->mPrevSibling = nullptr;
    child->mNextSibling = nullptr;
    --mChildCount;
}

OvexRouter* OvexRouter::AppendChild(std::unique_ptr<OvexRouter> child)
{
    return InsertChild(std::move(child), mLastChild);
}

OvexRouter* OvexRouter::InsertChild(std::unique_ptr<OvexRouter> child, OvexRouter* after)
{
    CP_ASSERT(child != nullptr);
    // From here the tree owns the record through raw links until UnlinkChild or DestroyChildren.
    OvexRouter* raw = child.release();
    Link(raw, after);
    return raw;
}

OvexRouter* OvexRouter::AddNewChild()
{
    return AppendChild(std::make_unique<OvexRouter>());
}

std::unique_ptr<OvexRouter> OvexRouter::UnlinkChild(OvexRouter* child)
{
    // A null pointer or a record with another parent returns null and changes nothing.
    if (!child || child->mParent != this)
        return nullptr;
    Unlink(child);
    return std::unique_ptr<OvexRouter>(child);
}

void OvexRouter::DestroyChildren()
{
    // Without recursion: a deep tree from a hostile file must not exhaust the stack. The pending
    // records form one chain through their sibling links; a record's children are spliced in
    // ahead of the rest before it is deleted.
    OvexRouter* pending = mFirstChild;
    mFirstChild = nullptr;
    mLastChild = nullptr;
    mChildCount = 0;
    while (pending) {
        OvexRouter* record = pending;
        pending = record->mNextSibling;
        if (record->mFirstChild) {
            // Example: for children A, B where A holds C, C is chained to B and pending becomes C.
            // A is deleted childless, then C and B follow.
            record->mLastChild->mNextSibling = pending;
            pending = record->mFirstChild;
            record->mFirstChild = nullptr;
            record->mLastChild = nullptr;
            record->mChildCount = 0;
        }
        record->mParent = nullptr;
        record->mPrevSibling = nullptr;
        record->mNextSibling = nullptr;
        delete record;
    }
}

bool OvexRouter::MoveTo(OvexRouter* newParent, Place place, OvexRouter* after)
{
    // The root has no parent to leave. A newParent inside this subtree, including this record
    // itself, would form a cycle.
    if (!mParent || !newParent || newParent->IsWithin(this))
        return false;
    if (place == Place::After) {
        if (!after || after->mParent != newParent)
            return false;
        // after is this record and is already a child of newParent, so it is already in place.
        if (after == this)
            return true;
    }
    // Unlinking comes first, so the insertion sees the new parent's list without this record.
    // Place::First ignores after.
    std::unique_ptr<OvexRouter> self = mParent->UnlinkChild(this);
    switch (place) {
    case Place::First:
        newParent->InsertChild(std::move(self), nullptr);
        break;
    case Place::After:
        newParent->InsertChild(std::move(self), after);
        break;
    case Place::Last:
        newParent->AppendChild(std::move(self));
        break;
    }
    return true;
}

OvexRouter* OvexRouter::NextInSubtree(const OvexRouter* current) const
{
    if (!current)
        return nullptr;
    if (current->mFirstChild)
        return current->mFirstChild;
    // A leaf climbs until an ancestor has a next sibling. The climb stops at this record, so
    // siblings of the subtree root are never reached. Example: root R with A (holding C) and B
    // yields A, C, B, then null.
    for (const OvexRouter* p = current; p && p != this; p = p->mParent) {
        if (p->mNextSibling)
            return p->mNextSibling;
    }
    return nullptr;
}

void OvexRouter::ForEachDescendant(const std::function<void(OvexRouter&)>& fn) const
{
    // The successor of r is computed after fn returns, which is why fn must leave the tree alone.
    for (OvexRouter* r = NextInSubtree(this); r; r = NextInSubtree(r))
        fn(*r);
}
