/*
 * wirescan: finds the devices of a LAN below the IP layer and changes their IPv4 address,
 * subnet mask and gateway, on Linux packet sockets.
 *
 * Every function returns an int: non-zero for success, 0 for failure. Callers own every
 * buffer they pass; no call allocates memory the caller frees.
 *
 * Threads: each thread has its own prepared adapter (WirescanOpen), its own kept search
 * results and its own error code and text. Calls of different threads never see each
 * other's state and may run at the same time.
 *
 * Privileges: sending and receiving frames of our own EtherType needs CAP_NET_RAW. A process
 * that holds it uses the packet socket directly. Any other process runs the small helper
 * program orvane-wirescan-helper, which the installation gives the file capability
 * cap_net_raw, and talks to it over a socket pair in a narrow, fixed-size protocol: the
 * helper takes an adapter, the model selection, a time and a device record, does that one
 * exchange and ends; it never runs anything. The helper is looked for beside the library:
 * <library folder>/../libexec/orvane/, <library folder>/../bin/ and the library folder
 * itself. Without the capability and without a helper that holds it, WirescanOpen fails
 * with WIRESCAN_ERR_PERMISSION and WirescanErrorText() says how to grant it.
 *
 * The Windows build of this module exported the calls by ordinal: WirescanListAdapters 16,
 * WirescanOpen 2, WirescanSearch 3, WirescanSetAddress 4. ELF shared objects have no
 * ordinals; the names are the interface.
 */
#ifndef WIRESCAN_H
#define WIRESCAN_H

#include <stdint.h>

#if defined(WIRESCAN_BUILDING)
#define WIRESCAN_API __attribute__((visibility("default")))
#else
#define WIRESCAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records ---- */

/* One network adapter: three zero-terminated texts of 261 bytes each, at offsets 0, 261
 * and 522: the identifier (the interface name, as WirescanOpen takes it), a readable name
 * with the interface's IPv4 address ("eth0 (192.168.1.20)", "eth1 (no IPv4 address)") and
 * the adapter's MAC address ("52:54:00:12:34:56"). */
#define WIRESCAN_ADAPTER_RECORD_SIZE 783
#define WIRESCAN_ADAPTER_TEXT_SIZE 261

/* One device, 25 bytes; addresses are 4 bytes in network order (first octet first):
 *   0  1  not used (0)          13  4  subnet mask
 *   1  6  MAC address           17  2  not used (0)
 *   7  4  IP address            19  4  gateway
 *  11  2  not used (0)          23  2  not used (0)
 * WirescanSearch fills the unused bytes with 0; WirescanSetAddress ignores them. */
#define WIRESCAN_DEVICE_RECORD_SIZE 25

/* ---- error codes (WirescanGetLastError) ---- */

#define WIRESCAN_OK 0
#define WIRESCAN_ERR_ARGUMENT 1     /* a null pointer, a size or length out of range */
#define WIRESCAN_ERR_NOT_OPEN 2     /* WirescanSearch or WirescanSetAddress before WirescanOpen on this thread */
#define WIRESCAN_ERR_ADAPTER 3      /* no such adapter, it is down, or it is not an Ethernet-like interface */
#define WIRESCAN_ERR_PERMISSION 4   /* neither CAP_NET_RAW nor a helper program that holds it */
#define WIRESCAN_ERR_SOCKET 5       /* a packet socket could not be opened, sent on or read */
#define WIRESCAN_ERR_MORE_DATA 6    /* the buffer is too small; *count says how many records there are */
#define WIRESCAN_ERR_NO_ANSWER 7    /* the device did not confirm the address change in time */
#define WIRESCAN_ERR_REFUSED 8      /* the device answered that it cannot take the address */
#define WIRESCAN_ERR_HELPER 9       /* the helper program failed or broke its protocol */
#define WIRESCAN_ERR_ENUMERATION 10 /* the system's interfaces cannot be listed */
#define WIRESCAN_ERR_MEMORY 11      /* out of memory */

/* ---- the calls ---- */

/* The system's Ethernet-like interfaces that are up (loopback excluded), in the order the
 * system lists them. With bufferSize 0 (buffer may be null) it sets *count and succeeds.
 * With a buffer of at least *count x 783 bytes it fills that many records and sets *count.
 * A smaller buffer fails with WIRESCAN_ERR_MORE_DATA and sets *count. */
WIRESCAN_API int WirescanListAdapters(uint32_t* count, uint32_t bufferSize, void* buffer);

/* Prepares this thread's searches and address changes on the adapter `adapterId` (an
 * identifier from WirescanListAdapters) for the devices of one model: the two bytes of
 * `modelCode` and the model name of `modelLength` (1 to 32) bytes; only devices of that
 * code and name answer. Checks that the adapter is usable and that frames can be sent on
 * it. Forgets results kept by an earlier WirescanSearch. */
WIRESCAN_API int WirescanOpen(const char* adapterId, const unsigned char* modelCode, int modelLength,
                              const char* modelName);

/* Broadcasts a search on the prepared adapter and collects the answers for `milliseconds`
 * (1 to 60000). Answers are kept once per MAC address, in the order they arrived.
 *
 * The count-then-buffer contract:
 *  - With a buffer too small for the records (bufferSize 0 and no buffer in particular) it
 *    searches and keeps the records for this thread's next call. When devices answered it
 *    returns 0 with *count set (error WIRESCAN_ERR_MORE_DATA); when none did it returns
 *    non-zero with *count 0.
 *  - With a buffer, it hands over the records kept from the call before (it does not
 *    search again); when nothing is kept it searches now. When the records fit it copies
 *    them, sets *count and returns non-zero; else it returns 0 as above and keeps them.
 * So a call that reports success with a non-zero count has always filled that many records;
 * a caller that sizes its buffer from the first call's count (25 x (count + 1) bytes, say)
 * gets exactly the devices the first call counted. */
WIRESCAN_API int WirescanSearch(int milliseconds, uint32_t* count, uint32_t bufferSize, void* buffer);

/* Sends the address change of `record` (25 bytes, layout above) to the device with the
 * record's MAC address on the prepared adapter, and waits up to 3 seconds for the device to
 * confirm it. The device takes the new IP address, mask and gateway when it restarts. */
WIRESCAN_API int WirescanSetAddress(const unsigned char* record);

/* This thread's error code of its last wirescan call (WIRESCAN_OK after a success). */
WIRESCAN_API int WirescanGetLastError(void);

/* This thread's reason for its last failure, in words a person can act on ("" after a
 * success). Valid until the thread's next wirescan call. */
WIRESCAN_API const char* WirescanErrorText(void);

/* ---- the frames on the wire ----
 *
 * Ethernet frames of EtherType 0x88B5 (IEEE 802 local experimental EtherType 1). The payload
 * is 64 bytes (receivers ignore bytes beyond them, such as padding); numbers are in network
 * order:
 *
 *   Offset Size Field
 *    0      4   magic "ORVW" (0x4F 0x52 0x56 0x57)
 *    4      1   version, 1; a receiver ignores frames of any other version
 *    5      1   operation: 1 search, 2 search answer, 3 address change, 4 address change answer
 *    6      2   model code, as given to WirescanOpen
 *    8      4   request identifier: chosen at random by the requester; answers echo it
 *   12      1   length of the model name, 1 to 32
 *   13     32   model name, zero-filled after its length
 *   45      1   status: in an address change answer 0 done, 1 refused; 0 elsewhere
 *   46      6   MAC address: the answering device's; in an address change, the target's
 *   52      4   IPv4 address: the device's own in a search answer; the new one in an
 *               address change and its answer; 0 in a search
 *   56      4   subnet mask, as the address
 *   60      4   gateway, as the address
 *
 * A search goes to the broadcast address ff:ff:ff:ff:ff:ff with the MAC, addresses and
 * status zero. Every device whose model code and name equal the search's answers to the
 * searcher's MAC with a search answer. An address change goes to the target's MAC; the
 * device with that MAC, code and name answers with an address change answer (status 0 when
 * it takes the values at its restart, 1 when it cannot take them). A receiver ignores every
 * frame that is shorter than 64 bytes, has another magic, version or operation, a model name
 * length outside 1 to 32, or a request identifier it did not send.
 */
#define WIRESCAN_ETHERTYPE 0x88B5
#define WIRESCAN_FRAME_VERSION 1
#define WIRESCAN_FRAME_SIZE 64
#define WIRESCAN_OP_SEARCH 1
#define WIRESCAN_OP_SEARCH_ANSWER 2
#define WIRESCAN_OP_SET_ADDRESS 3
#define WIRESCAN_OP_SET_ADDRESS_ANSWER 4
#define WIRESCAN_MAX_MODEL_LENGTH 32

#ifdef __cplusplus
}
#endif

#endif /* WIRESCAN_H */
