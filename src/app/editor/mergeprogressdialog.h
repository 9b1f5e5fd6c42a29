#pragma once
// The merge engine's progress: "Ovex - Merging Access Lists" with its stage, percentage and
// warning, and the nested simplification dialog.

#include <memory>

#include "algorithms/callbacks.h"

class OvexApp;
class SimplifyProgressDialog;
class WProgressDialog;

class MergeProgressDialog : public MergeProgress {
public:
    explicit MergeProgressDialog(OvexApp& app);
    ~MergeProgressDialog() override;
    void Open(const char* title) override;
    void Close() override;
    void SetStage(const char* label) override;
    void SetPercent(const char* text) override;
    void SetWarning(const char* text) override;
    bool ProcessMessages() override;
    SimplifyProgress* OpenSimplify(size_t entries) override;
    void CloseSimplify() override;

private:
    OvexApp& mApp;
    std::unique_ptr<WProgressDialog> mDialog;
    std::unique_ptr<SimplifyProgressDialog> mSimplify;
};
