# Sourced by the package tests: each program's main work, driven by the end-to-end scripts
# against the programs as the sourcing test provides them (unpacked or installed). The sourcing
# test defines source_dir, work (a scratch folder) and failures (the count of failed checks).
# Usage: main_work <build folder> <program folder> <system root> <check suffix>
#   The program folder is where the programs are, inside the system root when one is given ("" for
#   none): the programs then run chrooted into that root. The suffix ends each check's line.

# work_from_package <description> <program> <script> [VAR=value...]
work_from_package() {
    local what="$1$package_suffix" program="$2" script="$3"
    shift 3
    if [ ! -x "$package_root$package_folder/$program" ]; then
        return
    fi
    if env "$@" ${package_root:+"E2E_ROOT=$package_root"} bash "$source_dir/tests/e2e/run_e2e.sh" \
        "$package_folder" "$program" "$source_dir/$script" >"$work/e2e.log" 2>&1; then
        echo "ok   $what"
        # What a script noted on its way (a step it had to take twice on a busy machine).
        grep '^note:' "$work/e2e.log" | sed 's/^/    /'
    else
        echo "FAIL $what"
        sed 's/^/    /' "$work/e2e.log"
        failures=$((failures + 1))
    fi
}

main_work() {
    local build="$1"
    package_folder="$2"
    package_root="$3"
    package_suffix="$4"
    work_from_package "Jury creates a review database, takes scores and ranks" Jury \
        tests/jury/e2e/jury_e2e.py
    for workbook in 评审项目.xls 评审项目.xlsx 评审项目.ods 评审项目.csv; do
        work_from_package "Jury converts $workbook into a review database" Jury \
            tests/jury/e2e/jury_conversion_e2e.py \
            E2E_WORKBOOK="$source_dir/tests/data/conversion/$workbook"
    done
    work_from_package "Jury prints its results to PDF files and exports them to .docx and .xlsx" \
        Jury tests/package/jury_output_e2e.py
    work_from_package "Curfew stores its settings and starts again with them" Curfew \
        tests/curfew/e2e/curfew_e2e.py E2E_WINDOW_MANAGER=openbox \
        E2E_HELPERS="$build/bin/titledwindows"
    work_from_package "Timing counts, pauses, resumes and stops a meeting" Timing \
        tests/timing/e2e_timing.py
    work_from_package "Timing flashes its window at a short meeting's advance notice" Timing \
        tests/package/timing_flash_e2e.py E2E_WINDOW_MANAGER=openbox
}
