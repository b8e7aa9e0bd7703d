# write_device_list FILE IP...: a device list "CrvdDevLst.nx" with one device per address
# (no name or MAC yet: the first poll fills them in), each on-line, so that the program asks
# them at its start. The format is the program's own: signature, count, the class record
# before the first entry, 0x8001 before each later one, then three texts and two 32-bit words.
write_device_list() {
    local file=$1; shift
    local count=$#
    {
        printf '\x62\x00\x63\x00'
        printf "\\x$(printf %02x $((count & 255)))\\x$(printf %02x $((count >> 8)))"
        local first=1 ip
        for ip in "$@"; do
            if [ $first = 1 ]; then printf '\xff\xff\x00\x00\x07\x00CCorvid'; first=0
            else printf '\x01\x80'; fi
            printf '\x00'                                            # name
            printf "\\x$(printf %02x ${#ip})%s" "$ip"                 # address
            printf '\x00'                                            # MAC
            printf '\x00\x00\x00\x00\x00\x00\x00\x00'                # on-line, not claimed
        done
    } >"$file"
}
