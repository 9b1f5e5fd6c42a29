/*
 * Implements cpPtrArray, a growable array of void pointers whose elements are destroyed through an
 * optional deleter; without a deleter it only holds the pointers. Add grows the capacity by
 * cpGrownCapacity, and RemoveAt hands ownership back. Truncate, used by the destructor and move
 * assignment, deletes elements from the end. CopyFrom builds a copy with the caller's clone
 * function.
 */
#include "support/cpptrarray.h"

#include <algorithm>
#include <new>
#include <utility>

cpPtrArray::cpPtrArray(cpPtrArray&& other) noexcept
    : mCount(std::exchange(other.mCount, 0)),
      mItems(std::move(other.mItems)),
      mCapacity(std::exchange(other.mCapacity, 0)),
      mDeleter(other.mDeleter)
{
}

cpPtrArray& cpPtrArray::operator=(cpPtrArray&& other) noexcept
{
    if (this != &other) {
        // Existing elements are deleted with this array's own deleter before the other's deleter
        // is taken over.
        Truncate(0);
        mCount = std::exchange(other.mCount, 0);
        mItems = std::move(other.mItems);
        mCapacity = std::exchange(other.mCapacity, 0);
        mDeleter = other.mDeleter;
    }
    return *this;
}

cpPtrArray::~cpPtrArray()
{
    Truncate(0);
}

void cpPtrArray::DeleteElement(void* element) const
{
    if (element && mDeleter)
        mDeleter(element);
}

bool cpPtrArray::Add(void* element)
{
    if (mCount == mCapacity) {
        size_t capacity = cpGrownCapacity(mCount);
        if (capacity == 0)
            return false;
        // nothrow new turns an allocation failure into a false return, and the old storage stays
        // until the copy is done, so a failure changes nothing. Capacity goes 0, 2, 6, 14.
        std::unique_ptr<void*[]> items(new (std::nothrow) void*[capacity]);
        if (!items)
            return false;
        std::copy_n(mItems.get(), mCount, items.get());
        mItems = std::move(items);
        mCapacity = capacity;
    }
    mItems[mCount++] = element;
    return true;
}

void* cpPtrArray::RemoveAt(size_t index)
{
    if (index >= mCount)
        return nullptr;
    void* element = mItems[index];
    // Later elements shift down one place, so removal is linear in the number of elements after
    // index.
    std::copy(mItems.get() + index + 1, mItems.get() + mCount, mItems.get() + index);
    --mCount;
    return element;
}

void cpPtrArray::Truncate(size_t count)
{
    while (mCount > count) {
        // Shrink first so that a deleter that looks at this array never sees a freed element.
        void* element = mItems[--mCount];
        DeleteElement(element);
    }
    // Only a full truncation frees the storage; a partial one keeps the capacity.
    if (count == 0) {
        mItems.reset();
        mCapacity = 0;
    }
}

bool cpPtrArray::CopyFrom(const cpPtrArray& other, const std::function<void*(const void*)>& clone)
{
    if (&other == this)
        return true;
    Truncate(0);
    for (size_t i = 0; i < other.mCount; ++i) {
        const void* source = other.mItems[i];
        void* copy = nullptr;
        try {
            // A clone that throws bad_alloc is treated like one returning null.
            copy = source ? clone(source) : nullptr;
        } catch (const std::bad_alloc&) {
            copy = nullptr;
        }
        if (source && !copy) {
            Truncate(0);
            return false;
        }
        if (!Add(copy)) {
            // The array does not own the copy yet, so it is deleted here to avoid leaking it.
            DeleteElement(copy);
            Truncate(0);
            return false;
        }
    }
    return true;
}
