#pragma once
// What the box at the end of a batch of device operations says: "All Operations Complete" when
// every operation succeeded, otherwise how many failed and on which devices.

#include <QString>
#include <vector>

#include "interaction.h"

struct OperationOutcome {
    QString mDevice;  // the device's tree label
    bool mSuccess = false;
    bool mCancelled = false;
};

struct OperationSummaryBox {
    QString mText;
    QString mCaption;
    MessageIcon mIcon = MessageIcon::None;
};

OperationSummaryBox OperationSummary(const std::vector<OperationOutcome>& outcomes);
