/*
 * Keeps the process-wide choice of CAN transport and builds transports from it. Requested reads
 * the choice from the command line; Select and SelectFrom load the adapter library where one is
 * needed and store the result, and a refused library puts the choice back to the interface module.
 * Make then turns the stored choice into a new transport. The stored state sits behind one mutex
 * that each function takes for itself, so none may call another that locks while it holds it.
 */
#include "TransportSelection.h"

#include "AdapterLibrary.h"
#include "CanCmdTransport.h"
#include "CanToUsbTransport.h"
#include "PcanTransport.h"
#include "UPlatform.h"
#include "UShellServices.h"
#include "VirtualBus.h"

#include <mutex>

namespace CAN {

namespace {

// The kind decides which other field counts: library for the three adapter kinds, opener for
// BuiltIn, bus for Virtual. Each selection resets the fields it does not use.
struct Selection {
    std::mutex lock;
    TransportKind kind = TransportKind::InterfaceModule;
    std::shared_ptr<AdapterLibrary> library;
    SocketCanTransport::SocketOpener opener;
    VirtualBus* bus = nullptr;
};

Selection& Current() {
    // Built on first use; the language makes this initialisation thread-safe.
    static Selection selection;
    return selection;
}

std::string Quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

} // namespace

TransportKind TransportSelection::Requested(const UString& commandLine) {
    const UString upper = commandLine.UpperCase();
    const struct {
        const char* name;
        TransportKind kind;
    } switches[] = {{"CP", TransportKind::Pcan},
                    {"CI", TransportKind::BuiltIn},
                    {"CL", TransportKind::CanCmd},
                    {"CT", TransportKind::CanToUsb}};
    // The order of the table decides, not the order on the command line: "/ci /cp" gives Pcan. The
    // match needs no word end, so "-clear" gives CanCmd.
    for (const auto& entry : switches) {
        const std::string slash = std::string("/") + entry.name;
        const std::string dash = std::string("-") + entry.name;
        if (upper.Find(slash.c_str()) >= 0 || upper.Find(dash.c_str()) >= 0) return entry.kind;
    }
    return TransportKind::InterfaceModule;
}

bool TransportSelection::SelectFrom(TransportKind kind, const std::string& folder, std::string* refusal) {
    std::shared_ptr<AdapterLibrary> library;
    AdapterLibrary::Result result = AdapterLibrary::Result::Loaded;
    // The message: a phrase, then the library names as the operator knows them.
    const char* phrase = "Error loading CANBUS interface modules";
    std::string names;
    switch (kind) {
    case TransportKind::Pcan:
        library = PcanTransport::Load(folder, &result);
        phrase = result == AdapterLibrary::Result::NotLoadable ? "Unable to load CANBUS interface module"
                                                               : "Error loading CANBUS interface module";
        names = Quoted(PcanTransport::kMessageName);
        break;
    case TransportKind::CanCmd:
        library = CanCmdTransport::Load(folder, &result);
        names = Quoted(CanCmdTransport::kMessageName);
        break;
    case TransportKind::CanToUsb:
        library = CanToUsbTransport::Load(folder, &result);
        names =
            Quoted(CanToUsbTransport::kMessageName) + " or " + Quoted(CanToUsbTransport::kHelperMessageName);
        break;
    case TransportKind::BuiltIn:
        // An empty opener makes the transport fall back to OpenRawSocket.
        SelectBuiltIn({});
        return true;
    case TransportKind::InterfaceModule:
    case TransportKind::Virtual:
        // A virtual bus needs a bus object, which this call does not have, so asking for that kind
        // here ends at the interface module. SelectVirtualBus is the way to choose it.
        Clear();
        return true;
    }
    if (!library) {
        if (refusal != nullptr)
            *refusal = UString(UShellServices::Translate(phrase)).NarrowText() + (" " + names);
        // The earlier selection is dropped too, so a refusal does not leave the previous adapter
        // selected.
        Clear();
        return false;
    }
    // The lock is taken only now: loading goes on without it, and Clear and SelectBuiltIn above
    // lock the same non-recursive mutex themselves.
    Selection& selection = Current();
    std::lock_guard<std::mutex> guard(selection.lock);
    selection.kind = kind;
    selection.library = std::move(library);
    selection.opener = {};
    selection.bus = nullptr;
    return true;
}

bool TransportSelection::Select(TransportKind kind) {
    std::string refusal;
    if (SelectFrom(kind, AdapterLibrary::ProgramFolder(), &refusal)) return true;
    ShowMessageBox(UString(refusal.c_str()), UShellServices::Translate("DLL Error"), UMessageButton::Ok);
    return false;
}

void TransportSelection::SelectBuiltIn(SocketCanTransport::SocketOpener opener) {
    Selection& selection = Current();
    std::lock_guard<std::mutex> guard(selection.lock);
    selection.kind = TransportKind::BuiltIn;
    selection.library.reset();
    selection.opener = std::move(opener);
    selection.bus = nullptr;
}

void TransportSelection::SelectVirtualBus(VirtualBus& bus) {
    Selection& selection = Current();
    std::lock_guard<std::mutex> guard(selection.lock);
    selection.kind = TransportKind::Virtual;
    selection.library.reset();
    selection.opener = {};
    selection.bus = &bus;
}

void TransportSelection::Clear() {
    Selection& selection = Current();
    std::lock_guard<std::mutex> guard(selection.lock);
    selection.kind = TransportKind::InterfaceModule;
    selection.library.reset();
    selection.opener = {};
    selection.bus = nullptr;
}

TransportKind TransportSelection::Selected() {
    Selection& selection = Current();
    std::lock_guard<std::mutex> guard(selection.lock);
    return selection.kind;
}

std::unique_ptr<Transport> TransportSelection::Make(const std::string& canInterface) {
    Selection& selection = Current();
    std::lock_guard<std::mutex> guard(selection.lock);
    switch (selection.kind) {
    case TransportKind::Pcan:
        return std::make_unique<PcanTransport>(selection.library);
    case TransportKind::CanCmd:
        return std::make_unique<CanCmdTransport>(selection.library);
    case TransportKind::CanToUsb:
        return std::make_unique<CanToUsbTransport>(selection.library);
    case TransportKind::BuiltIn:
        // The opener is copied, so later transports of the same selection get it as well.
        return std::make_unique<SocketCanTransport>(canInterface, selection.opener);
    case TransportKind::Virtual:
        // The bus is not null here, because SelectVirtualBus alone stores this kind and sets the
        // address with it.
        return std::make_unique<VirtualBusTransport>(*selection.bus);
    case TransportKind::InterfaceModule:
        break;
    }
    return nullptr;
}

} // namespace CAN
