#pragma once
// The window side of device operations: what drivers and operations ask of the program. Workers
// call the DriverHost part; their questions are asked on the window thread while the worker
// waits. All coupling between the windows and the core's operation API lives here.

#include <atomic>
#include <string>
#include <vector>

#include "devices/deviceops.h"

class OvexApp;

class WindowOperationHost : public OperationHost {
public:
    explicit WindowOperationHost(OvexApp& app) : mApp(app) {}

    // From now on, questions from workers are answered with Cancel at once (the program ends).
    void SetClosing() { mClosing = true; }

    // DriverHost (worker threads).
    OvexCredentials OperatorCredentials() const override;
    void ShowError(const char* text, const char* caption) override;
    bool ChooseAlternateInterface(const OvexRouter& record, const std::string& missing,
                                  const std::vector<std::string>& deviceInterfaces, std::string& chosen) override;
    void SaveDeviceFile() override;

    // OperationHost (window thread, from completions).
    void ShowText(std::string_view text, const char* title, std::string_view namePrefix,
                  std::string_view name) override;
    void SaveText(std::string_view text, std::string_view namePrefix, std::string_view name) override;
    // Counts the outcome for the batch's closing box.
    void OperationFinished(OvexRouter& record, const OperationResult& result) override;

private:
    OvexApp& mApp;
    std::atomic<bool> mClosing{false};
};
