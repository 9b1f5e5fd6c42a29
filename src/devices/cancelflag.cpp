/*
 * A thread-local pointer holds each thread's current cancel flag; scopes set and restore it.
 */
#include "devices/cancelflag.h"

namespace {
thread_local const CancelFlag* tCurrent = nullptr;
}

const CancelFlag* CancelFlag::Current()
{
    return tCurrent;
}

CancelFlag::Scope::Scope(const CancelFlag* flag) : mPrevious(tCurrent)
{
    tCurrent = flag;
}

CancelFlag::Scope::~Scope()
{
    tCurrent = mPrevious;
}
