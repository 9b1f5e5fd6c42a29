#pragma once
// Every command of the program's windows. One command can trigger another (the wizard sends the
// editor's commands, the main window forwards list commands to the editor window), so they are one
// enum. The numbers are the program's historic command identifiers; they only serve as stable keys.

enum class Command : int {
    // Main window: File
    Exit = 40001,
    LogInOut = 40065,
    // Edit
    CheckAllDevices = 40072,
    UncheckAllDevices = 40073,
    CheckAllDevicesKey = 40070,    // Ctrl+A
    UncheckAllDevicesKey = 40071,  // Ctrl+Shift+A
    Preferences = 40048,
    // Device
    InsertDevice = 40006,
    InsertChildDevice = 40008,
    EditDevice = 40009,
    EditDeviceKey = 40033,     // Ctrl+E
    DeleteDevice = 40007,
    DeleteDeviceKey = 40028,   // Ctrl+D, Backspace, Delete
    DisplayConfiguration = 40068,
    SaveConfiguration = 40069,
    DisplayCounters = 40077,
    SaveCounters = 40078,
    // Access-List (forwarded to the editor window, except rollback)
    FindTextInbound = 40058,
    FindTextOutbound = 40059,
    CompareAcls = 40051,
    CompareMeaning = 40201,
    RollBack = 40052,
    ImportCiscoConfiguration = 40092,
    ExportCiscoConfiguration = 40095,
    // Window
    ToggleLogWindow = 40004,
    ToggleLogWindowKey = 40030,     // Ctrl+1
    ToggleEditorWindow = 40021,
    ToggleEditorWindowKey = 40032,  // Ctrl+2
    FindWindows = 40049,
    // Reports
    ViewDeploymentLog = 40079,
    // Help
    QuickStartWizard = 40075,
    Manual = 40024,
    About = 40003,
    CheckForUpdates = 40076,
    // Deferred start-up, posted by the main window to itself
    DeferredStartUp = 57601,

    // Text viewer
    ViewerSaveAs = 40088,
    ViewerPageSetup = 40081,
    ViewerPrint = 40082,
    ViewerClose = 40080,
    ViewerUndo = 40083,
    ViewerCut = 40084,
    ViewerCopy = 40085,
    ViewerPaste = 40086,
    ViewerDelete = 40087,
    ViewerDeleteKey = 40089,

    // Access-list editor window: the buttons of the inbound pane...
    InboundEditItem = 1011,
    InboundAppendItem = 1002,
    InboundInsertAbove = 1008,
    InboundDeleteItems = 1003,
    InboundNew = 1032,
    InboundOpen = 1007,
    InboundSave = 1037,
    InboundSaveAs = 1129,
    InboundExport = 1132,
    InboundMerge = 1130,
    InboundFind = 1233,
    InboundSimplify = 1289,
    InboundTestPacket = 1301,
    InboundDeployCheck = 1240,
    // ...of the outbound pane...
    OutboundEditItem = 1234,
    OutboundAppendItem = 1235,
    OutboundInsertAbove = 1236,
    OutboundDeleteItems = 1237,
    OutboundNew = 1228,
    OutboundOpen = 1229,
    OutboundSave = 1230,
    OutboundSaveAs = 1231,
    OutboundExport = 1133,
    OutboundMerge = 1013,
    OutboundFind = 1232,
    OutboundSimplify = 1290,
    OutboundTestPacket = 1302,
    OutboundDeployCheck = 1238,
    // ...and of both.
    Deploy = 1093,
};

// The two panes of the access-list editor window.
enum class Pane { Inbound, Outbound };
