# Sourced by the archive benchmarks: the logs they sum and serve, and the
# server they ask. Each function runs in the benchmark's work folder.

# Makes COUNT logs month01.kx... of a month of minute records each (43,800),
# one after the other from the Unix time START, with MAKE_KX_LOG; their
# names in `logs`, the records of each in `per_log`.
make_monthly_logs() {
  local make_kx_log=$1 start=$2 count=$3 i
  per_log=43800
  logs=()
  for i in $(seq -w 1 "$count"); do
    "$make_kx_log" --seed "$i" "month$i.kx" "$per_log" "@$((start + (10#$i - 1) * per_log * 60))" 60
    logs+=("month$i.kx")
  done
}

# Starts KXTOOL serve on the archive DB at a free port of 127.0.0.1: its
# process in `server`, its address ("http://HOST:PORT") in `base`.
start_serve() {
  local kxtool=$1 db=$2
  "$kxtool" serve --listen 127.0.0.1:0 "$db" > address.txt &
  server=$!
  for _ in $(seq 50); do
    [[ -s address.txt ]] && break
    sleep 0.1
  done
  base="http://$(head -n 1 address.txt)"
}
