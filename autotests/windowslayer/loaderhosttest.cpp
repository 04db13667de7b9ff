// A host that loads the DLL at run time (LoadLibrary, the exports by name,
// FreeLibrary), run as a child under this test as its debugger, which
// watches the DLL's entry point with a breakpoint and records each reason
// that the loader calls it with.

#include <QtCore/QVector>
#include <QtTest/QTest>

#include <windows.h>

#include <cstring>

// One executable plays both parts. Started normally, it runs the test, which starts the same
// executable again with --child and becomes its debugger; started that way, it runs runChild() and
// reports through its exit code. The two sides share no memory of their own, so the test reads and
// patches the child through the process handle while a debug event holds the child stopped. The
// child checks the exported singleton and the unloading, and the test checks the order and number
// of entry point calls.
class QPublicData;

namespace
{

const wchar_t LibraryName[] = L"" VELLPUBLIC_LIBRARY_NAME;

// Exit codes of the child; 0 is success.
enum ChildFailure {
    // Later values count up from here, so an exit code of 13 means InstanceNotCreated and 19 means
    // StillLoaded.
    LoadFailed = 10,
    ExportMissing,
    InstanceAfterLoad,
    InstanceNotCreated,
    InstanceNotShared,
    InstanceAfterDestory,
    ThreadFailed,
    ThreadCallsDisabled,
    FreeFailed,
    StillLoaded,
};

DWORD WINAPI doNothing(LPVOID)
{
    return 0;
}

int runChild()
{
    const HMODULE module = ::LoadLibraryW(LibraryName);
    if (!module)
        return LoadFailed;
    // GCC's names; an MSVC build would export ?m_spInstance@QPublicData@@0PAV1@A and so on.
    const auto spInstance
        = reinterpret_cast<QPublicData *const *>(::GetProcAddress(module, "_ZN11QPublicData12m_spInstanceE"));
    // spInstance is the address of the DLL's variable, not its value, so each *spInstance below
    // reads the pointer as it is at that moment.
    const auto instance = reinterpret_cast<QPublicData *(*)()>(::GetProcAddress(module, "_ZN11QPublicData8InstanceEv"));
    const auto destory = reinterpret_cast<void (*)()>(::GetProcAddress(module, "_ZN11QPublicData7DestoryEv"));
    if (!spInstance || !instance || !destory)
        return ExportMissing;
    // Loading alone must not create the object; only the call to instance() below may do so.
    if (*spInstance)
        return InstanceAfterLoad;
    QPublicData *const registry = instance();
    if (!registry || *spInstance != registry)
        return InstanceNotCreated;
    if (instance() != registry)
        return InstanceNotShared;
    destory();
    if (*spInstance)
        return InstanceAfterDestory;

    // One thread that starts and ends while the DLL is loaded should give the entry point one
    // thread attach and one thread detach, which the parent counts.
    const HANDLE thread = ::CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    if (!thread || ::WaitForSingleObject(thread, 10000) != WAIT_OBJECT_0)
        return ThreadFailed;
    ::CloseHandle(thread);
    // mingw-w64's runtime gives the image TLS callbacks, and for such an
    // image the system keeps thread notifications: the call fails.
    if (::DisableThreadLibraryCalls(module))
        return ThreadCallsDisabled;

    if (!::FreeLibrary(module))
        return FreeFailed;
    // FreeLibrary also succeeds when it merely lowers the reference count, so this checks that the
    // module has really gone.
    if (::GetModuleHandleW(LibraryName))
        return StillLoaded;
    return 0;
}

template<typename T> bool readChild(HANDLE process, quintptr address, T &value)
{
    SIZE_T read = 0;
    // A partial read counts as failure, so a caller never works with a half-filled value.
    return ::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), &value, sizeof value, &read)
        && read == sizeof value;
}

bool writeChild(HANDLE process, quintptr address, quint8 byte)
{
    SIZE_T written = 0;
    const bool ok = ::WriteProcessMemory(process, reinterpret_cast<LPVOID>(address), &byte, 1, &written);
    ::FlushInstructionCache(process, reinterpret_cast<LPCVOID>(address), 1);
    return ok && written == 1;
}

// The name in the export directory of the image at @p base in the child.
QByteArray exportName(HANDLE process, quintptr base)
{
    IMAGE_DOS_HEADER dos;
    // The 32-bit layout is named outright because the child is a 32-bit process; the breakpoint
    // code likewise uses Esp and Eip.
    IMAGE_NT_HEADERS32 nt;
    if (!readChild(process, base, dos) || !readChild(process, base + dos.e_lfanew, nt))
        return QByteArray();
    const IMAGE_DATA_DIRECTORY &dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    IMAGE_EXPORT_DIRECTORY exports;
    // An image without exports has no name to compare. Directory addresses are relative to the
    // image base, hence the addition.
    if (dir.Size == 0 || !readChild(process, base + dir.VirtualAddress, exports))
        return QByteArray();
    // At most 63 bytes go into this zeroed buffer, so the result is terminated even if the child's
    // name is longer.
    char name[64] = {};
    SIZE_T read = 0;
    ::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(base + exports.Name), name, sizeof name - 1, &read);
    return QByteArray(name);
}

quintptr entryPoint(HANDLE process, quintptr base)
{
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    if (!readChild(process, base, dos) || !readChild(process, base + dos.e_lfanew, nt))
        return 0;
    // The header holds an offset: base 0x10000000 with entry offset 0x1400 gives 0x10001400.
    return base + nt.OptionalHeader.AddressOfEntryPoint;
}

} // namespace

class LoaderHostTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryPointSeesAttachAndDetach()
    {
        wchar_t self[MAX_PATH];
        QVERIFY(::GetModuleFileNameW(nullptr, self, MAX_PATH) > 0);
        wchar_t commandLine[MAX_PATH + 16];
        // The quotes keep a path with spaces as one argument, so that the child sees argc == 2.
        // They add, with the space, the option and the terminator, 11 characters, within the 16
        // spare.
        std::swprintf(commandLine, sizeof commandLine / sizeof *commandLine, L"\"%ls\" --child", self);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child = {};
        QVERIFY(::CreateProcessW(
            self, commandLine, nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &child));
        ::CloseHandle(child.hThread);

        const QByteArray wanted = QByteArray(VELLPUBLIC_LIBRARY_NAME).toLower();
        QVector<DWORD> reasons;
        quintptr entry = 0;
        quint8 original = 0;
        bool armed = false;
        // Thread that is stepping over the restored first instruction, or 0 when no step is
        // pending.
        DWORD rearmThread = 0;
        // Starts as a nonzero value so that it can't pass for success.
        DWORD exitCode = ~0u;
        for (bool running = true; running;) {
            DEBUG_EVENT event;
            // The limit of 60 seconds applies to each event, not to the whole run.
            QVERIFY(::WaitForDebugEvent(&event, 60000));
            DWORD status = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile)
                    ::CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT: {
                if (event.u.LoadDll.hFile)
                    ::CloseHandle(event.u.LoadDll.hFile);
                const quintptr base = quintptr(event.u.LoadDll.lpBaseOfDll);
                // This event arrives before the loader calls the DLL's entry point, so a
                // breakpoint set here also catches the process attach.
                if (exportName(child.hProcess, base).toLower() == wanted) {
                    entry = entryPoint(child.hProcess, base);
                    // The original byte must be saved before 0xCC, the one-byte breakpoint
                    // instruction, overwrites it.
                    QVERIFY(entry && readChild(child.hProcess, entry, original));
                    QVERIFY(writeChild(child.hProcess, entry, 0xCC));
                    armed = true;
                }
                break;
            }
            case UNLOAD_DLL_DEBUG_EVENT:
                if (armed && entryPoint(child.hProcess, quintptr(event.u.UnloadDll.lpBaseOfDll)) == entry)
                    armed = false;
                break;
            case EXCEPTION_DEBUG_EVENT: {
                const EXCEPTION_RECORD &record = event.u.Exception.ExceptionRecord;
                const HANDLE thread = ::OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, event.dwThreadId);
                CONTEXT context = {};
                context.ContextFlags = CONTEXT_CONTROL;
                if (record.ExceptionCode == EXCEPTION_BREAKPOINT && armed
                    && quintptr(record.ExceptionAddress) == entry) {
                    QVERIFY(thread && ::GetThreadContext(thread, &context));
                    // Entered by a call: [esp] the return address, then the
                    // module handle, the reason and the reserved pointer.
                    DWORD reason = ~0u;
                    QVERIFY(readChild(child.hProcess, context.Esp + 8, reason));
                    reasons.append(reason);
                    // Run the real first instruction, one step, then re-arm.
                    QVERIFY(writeChild(child.hProcess, entry, original));
                    // After the breakpoint Eip is one byte past the entry, so it goes back to run
                    // the restored instruction from its start.
                    context.Eip = DWORD(entry);
                    // The trap flag raises EXCEPTION_SINGLE_STEP after one instruction, which
                    // leads to the branch below.
                    context.EFlags |= 0x100;
                    QVERIFY(::SetThreadContext(thread, &context));
                    rearmThread = event.dwThreadId;
                } else if (record.ExceptionCode == EXCEPTION_SINGLE_STEP && rearmThread == event.dwThreadId) {
                    rearmThread = 0;
                    if (armed)
                        QVERIFY(writeChild(child.hProcess, entry, 0xCC));
                } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    status = DBG_EXCEPTION_NOT_HANDLED; // the child's own
                }
                if (thread)
                    ::CloseHandle(thread);
                break;
            }
            case EXIT_PROCESS_DEBUG_EVENT:
                exitCode = event.u.ExitProcess.dwExitCode;
                running = false;
                break;
            default:
                break;
            }
            // The child stays stopped until its event is continued, so all patching has to come
            // before this call.
            QVERIFY(::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status));
        }
        ::CloseHandle(child.hProcess);

        // Compared first, because a nonzero code names the step that failed in the child.
        QCOMPARE(exitCode, DWORD(0));
        QVERIFY(!reasons.isEmpty());
        QCOMPARE(reasons.first(), DWORD(DLL_PROCESS_ATTACH));
        QCOMPARE(reasons.last(), DWORD(DLL_PROCESS_DETACH));
        // Together with the checks on first and last, the counts leave attach, thread attach,
        // thread detach, detach: the reasons 1, 2, 3, 0.
        QCOMPARE(reasons.count(DLL_PROCESS_ATTACH), 1);
        QCOMPARE(reasons.count(DLL_PROCESS_DETACH), 1);
        // The thread that the child started and joined: notified, because
        // DisableThreadLibraryCalls fails for an image with TLS (see runChild).
        QCOMPARE(reasons.count(DLL_THREAD_ATTACH), 1);
        QCOMPARE(reasons.count(DLL_THREAD_DETACH), 1);
    }
};

int main(int argc, char **argv)
{
    // Tested before QTest sees the arguments, so the child never runs the test and starts no child
    // of its own.
    if (argc == 2 && std::strcmp(argv[1], "--child") == 0)
        return runChild();
    LoaderHostTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "loaderhosttest.moc"
