// The sign-in's two storage replies as the program holds them: the devices'
// storage states (".\OpenState.xsf", taken into g_storageStates and the
// listed devices' storage fields) and the storage services the server
// offers (".\PlatServices.xsf").
//
// Either may not have come with the sign-in (no reply, or a reply that is
// no answer). "Not had yet" is then told apart from "had: this device has
// none": what depends on it says that it could not be loaded, and it is
// asked for again here, with the sign-in's own requests and files, until it
// comes. A reply that is stored, whoever asked for it, is taken when it is
// told (stored_replies.h); a later one replaces an earlier one. GUI thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

#include "corvane/account/device_tables.h"
#include "corvane/account/sppacket.h"

namespace corvane::account {

class AccountExchange;

// Sets the four storage fields of a device from its storage state (the
// first whose KVID is its serial number), empty when it has none.
void CopyStorageState(RemoteInfo& record, const StorageStateTable& storage);

class StorageReplies : public QObject {
    Q_OBJECT
public:
    // The one holder, made on first use on the GUI thread; null before the
    // application object exists.
    static StorageReplies* instance();
    ~StorageReplies() override;

    // Whether the states have come (the table counts -1 until they have).
    static bool StatesHad();
    // Whether the services have come: their reply file holds the server's
    // list.
    static bool ServicesHad();
    // After a cloud sign-in: whether either has not come yet.
    static bool Owed();

    // Asks for what is owed, one request at a time, the states first;
    // `AskingEnded` follows once the asking has ended. An asking under way
    // is not doubled: an asking wanted meanwhile asks once more after it for
    // what is still owed (a page shown while a request is out gets a request
    // of its own). False when nothing is owed: nothing is asked and nothing
    // follows.
    bool Ask();
    bool asking() const { return exchange_ != nullptr; }
    // The states held may be old (a change of a device's storage went to
    // the server): they are asked for once more, as Ask() asks, though
    // they came.
    void AskStatesAgain();
    // Ends the asking under way (AskingEnded follows); its reply is not
    // waited for.
    void Stop();

    // States read by a load of the device list: they become the states held
    // and every listed device takes its own.
    void TakeStates(StorageStateTable& read);
    // Counts the states taken, so that a read made before a newer reply was
    // taken is known as the older one.
    uint64_t states_generation() const { return states_generation_; }
    // The device list was loaded anew: what the listed devices hold of cloud
    // storage changed with it.
    void NoteDevicesLoaded() { emit StorageChanged(); }

signals:
    // States came, or a list: the listed devices' storage fields may differ.
    void StorageChanged();
    // The services came.
    void ServicesCame();
    // An asking (Ask) has ended, with or without what it asked for.
    void AskingEnded();

private:
    enum class Step { kStates, kServices, kDone };

    using QObject::QObject;
    void OnStored(AccountRequest request);
    // Starts the pass's next request for what is owed; false when none is
    // left.
    bool AskNext();
    void OnAnswered();

    std::unique_ptr<AccountExchange> exchange_;
    Step step_ = Step::kDone;
    bool again_ = false;
    bool states_again_ = false;
    uint64_t asked_ = 0;  // the request whose end is awaited
    uint64_t states_generation_ = 0;
};

}  // namespace corvane::account
