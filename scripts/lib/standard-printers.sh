# Two standard printers for the demo: ippeveprinter (cups-ipp-utils) processes with supplies,
# each reached at an address of its own on loopback (127.0.6.1 and 127.0.6.2, port 8631) through
# a small forwarder, as printers of another make on the LAN. ippeveprinter needs a D-Bus system
# bus even when it announces nothing: a private one is started for it.
#
# start_standard_printers WORKDIR: sets std_uris (the printers' URIs) and std_pids; needs
# ippeveprinter, dbus-daemon and python3, else returns 1 and starts nothing.
std_uris=()
std_ips=()
std_pids=()

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_standard_printers() {
    local work=$1 repo
    repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    command -v ippeveprinter >/dev/null && command -v dbus-daemon >/dev/null && command -v python3 >/dev/null || return 1
    local bus="$work/std-bus"
    mkdir -p "$bus"
    cat >"$bus/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path=$bus/bus.sock</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/><allow user="*"/></policy></busconfig>
CONF
    dbus-daemon --config-file="$bus/bus.conf" --nofork >/dev/null 2>&1 &
    std_pids+=($!)
    for _ in $(seq 100); do [ -S "$bus/bus.sock" ] && break; sleep 0.05; done
    local names=("Karst Laser 5 (2nd floor)" "Karst Colour 9 (print room)")
    local levels=("supply0=72&supply1=35&supply2=8&supply3=54&supply4=90" "supply0=15&supply1=62&supply2=44&supply3=3&supply4=20")
    local i
    for i in 0 1; do
        local port ip="127.0.6.$((i + 1))" spool="$work/std-printer-$i"
        port=$(free_port)
        mkdir -p "$spool"
        DBUS_SYSTEM_BUS_ADDRESS="unix:path=$bus/bus.sock" ippeveprinter -r off -p "$port" -n localhost -d "$spool" \
            -M Karst -m "${names[$i]%% (*}" "${names[$i]}" >"$spool/log" 2>&1 &
        std_pids+=($!)
        for _ in $(seq 100); do
            python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
            sleep 0.05
        done
        # The supplies as the printer's own web form sets them.
        python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/supplies?${levels[$i]}', timeout=5).read()" \
            >/dev/null 2>&1 || true
        python3 "$repo/scripts/lib/tcp-forward.py" "$ip" 8631 127.0.0.1 "$port" >"$spool/forward.log" 2>&1 &
        std_pids+=($!)
        for _ in $(seq 100); do grep -q listening "$spool/forward.log" 2>/dev/null && break; sleep 0.05; done
        std_ips+=("$ip")
        std_uris+=("ipp://$ip:8631/ipp/print")
    done
    return 0
}

stop_standard_printers() {
    local p
    for p in "${std_pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
