# Sourced by the package tests: each program's main work, driven by the end-to-end scripts. The
# sourcing test defines work_from_package <description> <program> <script> [VAR=value...], which
# runs the script against the program as that test provides it (unpacked or installed).
# Usage: main_work <build folder>
main_work() {
    local build="$1"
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
