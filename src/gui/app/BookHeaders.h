// The core's book and directory headers for the windows. Their session records have a field
// named "slots", which Qt's keyword macro of that name would rewrite wherever a Qt header came
// first; here they are included with the macro set aside, in any order of includes.
#pragma once

#pragma push_macro("slots")
#undef slots
#include "core/addressbook/AddressBookCommands.h"
#include "core/addressbook/ImportCounters.h"
#include "core/ldap/LdapImport.h"
#include "core/mailimport/MailClientImport.h"
#pragma pop_macro("slots")
