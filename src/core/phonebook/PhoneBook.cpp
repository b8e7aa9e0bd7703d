#include "core/phonebook/PhoneBook.h"

#include <algorithm>

namespace orvane {

size_t PhoneGroup::memberCount() const {
    return size_t(std::count_if(members.begin(), members.end(), [](uint16_t m) { return m != PHONE_ID_NONE; }));
}

}  // namespace orvane
