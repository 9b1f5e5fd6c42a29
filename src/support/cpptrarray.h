#pragma once
// cpPtrArray: an array of pointers that owns its elements through an optional deleter.

#include <cstddef>
#include <functional>
#include <memory>

// Capacity limit shared by the pointer and string arrays.
constexpr size_t kMaxArrayCapacity = size_t(1) << 30;

// The capacity an array of `count` full elements grows to (2 x count + 2), or 0 when that reaches
// kMaxArrayCapacity and the addition must fail.
constexpr size_t cpGrownCapacity(size_t count)
{
    if (count >= (kMaxArrayCapacity - 2) / 2)
        return 0;
    return 2 * count + 2;
}

using cpElementDeleter = void (*)(void* element);

// A deleter for elements allocated with new T.
template <class T>
void cpDeleteElement(void* element)
{
    delete static_cast<T*>(element);
}

class cpPtrArray {
public:
    explicit cpPtrArray(cpElementDeleter deleter = nullptr) : mDeleter(deleter) {}
    cpPtrArray(const cpPtrArray&) = delete;
    cpPtrArray& operator=(const cpPtrArray&) = delete;
    cpPtrArray(cpPtrArray&& other) noexcept;
    cpPtrArray& operator=(cpPtrArray&& other) noexcept;
    virtual ~cpPtrArray();

    size_t Count() const { return mCount; }
    size_t Capacity() const { return mCapacity; }
    // Null beyond the count.
    void* Get(size_t index) const { return index < mCount ? mItems[index] : nullptr; }

    // Appends the element (null is allowed); false, and nothing changes, when the array cannot
    // grow. On failure the caller still owns the element.
    bool Add(void* element);
    // Hands the element back without deleting it and closes the gap; null beyond the count.
    void* RemoveAt(size_t index);
    // Deletes elements from the last down to `count`; at 0 the pointer storage is freed too.
    void Truncate(size_t count);
    void Clear() { Truncate(0); }

    // Clears this array, then appends clone(element) for every element of `other`, in order.
    // A null element stays null; a clone that gives null, or an addition that fails, deletes what
    // was added and gives false.
    bool CopyFrom(const cpPtrArray& other, const std::function<void*(const void*)>& clone);

protected:
    void DeleteElement(void* element) const;

private:
    size_t mCount = 0;
    std::unique_ptr<void*[]> mItems;
    size_t mCapacity = 0;
    cpElementDeleter mDeleter = nullptr;
};
