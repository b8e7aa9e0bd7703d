// A device's address book behind BookServices without a network: operation 8 hands out the
// book (through the same record converters a real session fills), operation 9 keeps what was
// sent. For the core's commands where the device's side is not what is tested.
#pragma once

#include "FakeServices.h"
#include "core/session/BookServices.h"
#include "core/addressbook/AddressBookDevice.h"
#include "core/session/SessionContext.h"

#include <vector>

namespace testsupport {

struct FakeBookDevice {
    orvane::AddressBookTable book;
    bool readFails = false;
    std::vector<orvane::AddressBookTable> writes;  // every book operation 9 sent, in order
    std::vector<int> operations;                   // every operation run

    orvane::fakes::ScriptedPrompter prompter;
    orvane::fakes::RecordingSleeper sleeper;
    orvane::BookServices services;

    FakeBookDevice() {
        services.prompter = &prompter;
        services.sleeper = &sleeper;
        services.runSession = [this](orvane::SessionContext& c) {
            operations.push_back(c.operation);
            if (c.operation == orvane::SESSION_OP_GET_ADDRESS_BOOK) {
                if (readFails || !orvane::AddressBookToRecords(book, c))
                    return false;
            } else if (c.operation == orvane::SESSION_OP_PUT_ADDRESS_BOOK) {
                writes.push_back(orvane::AddressBookFromRecords(c));
            }
            c.completed = 1;
            return true;
        };
    }
    FakeBookDevice(const FakeBookDevice&) = delete;
    FakeBookDevice& operator=(const FakeBookDevice&) = delete;
};

}  // namespace testsupport
