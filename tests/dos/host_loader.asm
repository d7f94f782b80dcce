; WDHOST.EXE: a 16-bit DOS host for the WD1024.EXE display driver image, for runs under DOS.
;
;   WDHOST [CALLS.BIN [WD1024.EXE]]
;
; It loads the image (WD1024.EXE unless named) into a DOS memory block as a host does (the MZ header read and checked, a
; block allocated for the load module and the minimum extra memory, the load module copied to
; the block's start, its relocations applied), calls the handshake at image offset 0 with an
; InterfaceRecord, replays the call list (wd_dos_calls turns a call script into one), reads
; display memory back, calls CloseGraphics and exits. It writes, in the current folder:
;
;   PLANES.BIN  all of planes 0, 1, 2 and 3 that the window reaches, 131,072 bytes each (rows
;               0-1023, byte 128*y + x/8, bit 7 leftmost), plane 0 first: the WD90C00
;               registers unlocked, PR1's dual-bank bit cleared so that PR0A maps the whole
;               64 KB window, each plane chosen by Read Map Select and read with PR0A = 00h
;               (display bytes 0-FFFFh) and then 10h (10000h-1FFFFh); only when the BIOS
;               reports mode 5Dh after the calls
;   OUT.BIN     the call list's data as the calls left it (the out-arguments among it)
;   RESULT.BIN  words: 0 format 1, 1 image segment, 2 load module paragraphs, 3 minimum extra
;               paragraphs, 4 the handshake's result, 5-9 the InterfaceRecord after it, 10 the
;               BIOS mode (AL) and page (high byte) at the start, 11 the same after the calls,
;               12 after CloseGraphics, 13 the number of calls, 14 1 when PLANES.BIN was written,
;               15 0; then AX and DX of each call
;
; Everything it reads is checked first (sizes, slot numbers, word counts, pointers into the
; data), and every entry must keep the host's SS:SP, DS and BP and remove exactly its argument
; words: anything else ends with "WDHOST: " and a reason on standard output and exit code 1 (a
; file or memory), 2 (the image), 3 (the call list) or 4 (the driver broke the convention).
; It writes only into the blocks it allocated, sized by what it checked.
;
; The host's DS is its own segment, which begins with "WDHOST": not a PSP, so the image never
; takes a call from this host for a start from the DOS prompt.

bits 16
cpu 386

%include "slot_words.inc"
%include "mz_header.inc"

STACK_TOP      equ 0FFFEh
BP_MARK        equ 0B00Fh
MAX_LOAD_BYTES equ 60000h       ; a larger load module is refused
MAX_SECTION    equ 0FFF0h       ; the call records and the data each fit one segment
CHUNK          equ 8000h        ; bytes per DOS read or write
RELOC_BATCH    equ 64           ; relocation entries read at a time
MODE_5D        equ 5Dh
NO_SLOT        equ 0FFFFh       ; the handshake, in messages

EXIT_FILE      equ 1
EXIT_IMAGE     equ 2
EXIT_CALLS     equ 3
EXIT_DRIVER    equ 4

; ---------------------------------------------------------------------------------------------
section header start=0 vstart=0
    ; No relocations; one 64 KB segment for code, data and stack, SS:SP at its top.
    MZ_HEADER file_bytes, 0, extra_paras, extra_paras, 0, STACK_TOP, start
    times 32 - ($ - $$) db 0

; ---------------------------------------------------------------------------------------------
section prog follows=header vstart=0
prog_start:

signature       db 'WDHOST', 0

; --- Names ---
default_image   db 'WD1024.EXE', 0
default_calls   db 'CALLS.BIN', 0
planes_name     db 'PLANES.BIN', 0
out_name        db 'OUT.BIN', 0
result_name     db 'RESULT.BIN', 0
calls_name      times 80 db 0
image_name      times 80 db 0

; --- Messages ---
m_prefix        db 'WDHOST: $'
m_colon         db ': $'
m_crlf          db 13, 10, '$'
m_done1         db 'WDHOST: $'
m_done2         db ' calls replayed$'
m_no_memory     db 'not enough memory$'
m_cant_open     db 'cannot open it$'
m_read_error    db 'ends early or cannot be read$'
m_write_error   db 'cannot be written$'
m_long_name     db 'a file name on the command line is too long$'
m_not_mz        db 'not an MZ executable$'
m_mz_size       db 'the MZ header gives a size the file does not have$'
m_mz_header     db 'the MZ header gives a header size that is too small or too large$'
m_mz_large      db 'the load module is larger than 384 KB$'
m_mz_relocs     db 'the relocation table lies outside the image$'
m_mz_reloc_at   db 'a relocation lies outside the load module$'
m_mz_table      db 'the handshake gave an entry table outside the image$'
m_cl_magic      db 'not a call list (WDCL, format 1)$'
m_cl_sections   db 'its header gives sections larger than 65520 bytes$'
m_cl_size       db 'its size does not match its header$'
m_cl_count1     db 'it holds $'
m_cl_count2     db ' calls where its header gives $'
m_call          db 'call $'
m_cut           db ' is cut short$'
m_slot1         db ' names slot $'
m_slot2         db ', there are $'
m_words1        db ' gives $'
m_words2        db ' argument words, slot $'
m_words3        db ' takes $'
m_mask          db ' marks a far pointer that is not a segment and offset word pair$'
m_pointer       db ' points past the call list data$'
m_handshake     db 'the handshake$'
m_slot_paren    db ' (slot $'
m_paren         db ')$'
m_removed1      db ' removed $'
m_removed2      db ' bytes of arguments, not $'
m_kept_ss       db ' did not keep the stack segment$'
m_kept_ds       db ' did not keep DS$'
m_kept_bp       db ' did not keep BP$'
m_close         db 'CloseGraphics$'

; --- State ---
psp_seg         dw 0
handle          dw 0
cur_file        dw 0            ; name of the file in hand, for messages
exit_code       db 0
transfer_fn     db 0            ; DOS function of transfer: 3Fh read, 40h write

hdr             times 28 db 0   ; MZ header of the image
file_size       dd 0
image_bytes     dd 0
load_bytes      dd 0
cur_seg         dw 0
reloc_left      dw 0
reloc_buf       times RELOC_BATCH * 4 db 0

chdr            times 16 db 0   ; call list header
rec_seg         dw 0
data_seg        dw 0
res_seg         dw 0
plane_seg       dw 0
rec_pos         dw 0
call_index      dw 0

record          times 10 db 0   ; the InterfaceRecord
entry_off       dw 0
entry_seg       dw 0

; The far call in hand.
target          dd 0
arg_count       dw 0
args            times 16 dw 0
cur_call        dw 0            ; 1-based call number, 0 for the handshake and CloseGraphics
cur_slot        dw NO_SLOT
saved_sp        dw 0
ret_ax          dw 0
ret_dx          dw 0
after_sp        dw 0
after_ss        dw 0
after_ds        dw 0
after_bp        dw 0

; RESULT.BIN's head, as described above.
result_head:
res_format      dw 1
res_image_seg   dw 0
res_load_paras  dw 0
res_min_extra   dw 0
res_handshake   dw 0
res_record      times 5 dw 0
res_mode_start  dw 0
res_mode_calls  dw 0
res_mode_close  dw 0
res_calls       dw 0
res_planes      dw 0
                dw 0
RESULT_HEAD_BYTES equ $ - result_head

slot_words:
%assign k 0
%rep SLOT_COUNT
    db SLOT_WORDS_ %+ k
%assign k k + 1
%endrep

; =============================================================================================
start:
    mov ax, cs
    mov ds, ax
    mov [psp_seg], es
    cld
    call parse_args
    call bios_mode
    mov [res_mode_start], ax
    call load_image
    call read_call_list
    call handshake
    call run_calls
    call bios_mode
    mov [res_mode_calls], ax
    cmp al, MODE_5D
    jne .no_planes
    call read_planes
    mov word [res_planes], 1
.no_planes:
    call write_out_data
    call close_graphics
    call bios_mode
    mov [res_mode_close], ax
    call write_results
    mov dx, m_done1
    call print
    mov ax, [res_calls]
    call print_dec
    mov dx, m_done2
    call print
    mov dx, m_crlf
    call print
    mov ax, 4C00h
    int 21h

; ---------------------------------------------------------------------------------------------
; The call list's and the image's names: the first two words of the command tail, or CALLS.BIN
; and WD1024.EXE.
parse_args:
    push ds
    mov ds, [psp_seg]
    mov si, 81h
    movzx cx, byte [80h]
    push cs
    pop es
    mov di, calls_name
    call .word
    mov di, image_name
    call .word
    pop ds
    mov si, default_calls
    mov di, calls_name
    call .default
    mov si, default_image
    mov di, image_name
    jmp .default
; One word of DS:SI (CX bytes left) into ES:DI, at most 79 characters, zero-terminated.
.word:
    lea bx, [di + 79]
.skip:
    jcxz .end
    lodsb
    dec cx
    cmp al, ' '
    je .skip
    cmp al, 9
    je .skip
    dec si
    inc cx
.copy:
    jcxz .end
    lodsb
    dec cx
    cmp al, ' '
    jbe .end
    cmp di, bx
    jae .too_long
    stosb
    jmp .copy
.end:
    mov byte [es:di], 0
    ret
.too_long:
    push cs
    pop ds
    mov dx, m_long_name
    mov al, EXIT_FILE
    jmp fail
; DS:SI into ES:DI when ES:DI holds no name.
.default:
    cmp byte [di], 0
    jne .named
.copy_default:
    lodsb
    stosb
    test al, al
    jnz .copy_default
.named:
    ret

; AX = the BIOS mode in AL and the active page in AH.
bios_mode:
    mov ah, 0Fh
    int 10h
    mov ah, bh
    ret

; ---------------------------------------------------------------------------------------------
; Loads WD1024.EXE into a block of its own and applies its relocations.
load_image:
    mov word [cur_file], image_name
    mov byte [exit_code], EXIT_IMAGE
    mov dx, image_name
    call open_file
    call file_length
    mov [file_size], eax
    mov cx, 28
    mov dx, hdr
    call read_exact
    cmp word [hdr], 'MZ'
    jne .not_mz
    ; Bytes of the image: 512 a page, the last page holding hdr+2 bytes unless that is 0.
    movzx eax, word [hdr + 4]
    test eax, eax
    jz .bad_size
    shl eax, 9
    movzx ecx, word [hdr + 2]
    cmp ecx, 512
    jae .bad_size
    jecxz .full_page
    sub eax, 512
    add eax, ecx
.full_page:
    cmp eax, [file_size]
    ja .bad_size
    mov [image_bytes], eax
    movzx ecx, word [hdr + 8]
    shl ecx, 4
    cmp ecx, 28
    jb .bad_header
    sub eax, ecx
    jbe .bad_header
    cmp eax, MAX_LOAD_BYTES
    ja .too_large
    mov [load_bytes], eax
    ; The relocation table lies within the image.
    movzx eax, word [hdr + 18h]
    movzx ecx, word [hdr + 6]
    lea eax, [eax + ecx * 4]
    cmp eax, [image_bytes]
    ja .bad_relocs
    ; The block: the load module and the minimum extra paragraphs.
    mov eax, [load_bytes]
    add eax, 15
    shr eax, 4
    mov [res_load_paras], ax
    movzx ecx, word [hdr + 0Ah]
    mov [res_min_extra], cx
    add eax, ecx
    cmp eax, 0FFFFh
    ja no_memory
    mov cx, ax
    call allocate
    mov [res_image_seg], ax
    call zero_block
    ; The load module, behind the header.
    movzx edx, word [hdr + 8]
    shl edx, 4
    call seek
    mov ax, [res_image_seg]
    xor dx, dx
    mov ecx, [load_bytes]
    call read_exact_far
.relocate:
    movzx edx, word [hdr + 18h]
    call seek
    mov ax, [hdr + 6]
    mov [reloc_left], ax
.batch:
    mov cx, [reloc_left]
    jcxz .loaded
    cmp cx, RELOC_BATCH
    jbe .some
    mov cx, RELOC_BATCH
.some:
    sub [reloc_left], cx
    push cx
    shl cx, 2
    mov dx, reloc_buf
    call read_exact
    pop cx
    mov si, reloc_buf
.entry:
    ; The word at SEG:OFF of the load module, addressed by its linear offset so that it never
    ; straddles a segment end, must lie wholly inside the load module.
    movzx eax, word [si + 2]
    shl eax, 4
    movzx edx, word [si]
    add eax, edx
    lea edx, [eax + 2]
    cmp edx, [load_bytes]
    ja .bad_reloc_at
    mov edx, eax
    shr edx, 4
    add dx, [res_image_seg]
    mov es, dx
    and ax, 15
    mov di, ax
    mov ax, [res_image_seg]
    add [es:di], ax
    add si, 4
    loop .entry
    jmp .batch
.loaded:
    call close_file
    ret
.not_mz:
    mov dx, m_not_mz
    jmp fail_file
.bad_size:
    mov dx, m_mz_size
    jmp fail_file
.bad_header:
    mov dx, m_mz_header
    jmp fail_file
.too_large:
    mov dx, m_mz_large
    jmp fail_file
.bad_relocs:
    mov dx, m_mz_relocs
    jmp fail_file
.bad_reloc_at:
    mov dx, m_mz_reloc_at
    jmp fail_file

; ---------------------------------------------------------------------------------------------
; Reads the call list, each section into a block of its own, and checks every record.
read_call_list:
    mov word [cur_file], calls_name
    mov byte [exit_code], EXIT_CALLS
    mov dx, calls_name
    call open_file
    call file_length
    mov [file_size], eax
    mov cx, 16
    mov dx, chdr
    call read_exact
    cmp dword [chdr], 'WDCL'
    jne .bad_magic
    cmp word [chdr + 4], 1
    jne .bad_magic
    cmp word [chdr + 10], MAX_SECTION
    ja .bad_sections
    cmp word [chdr + 12], MAX_SECTION
    ja .bad_sections
    movzx eax, word [chdr + 10]
    movzx ecx, word [chdr + 12]
    lea eax, [eax + ecx + 16]
    cmp eax, [file_size]
    jne .bad_size
    ; The records and the data, each in a block of its own.
    mov cx, [chdr + 10]
    call read_block
    mov [rec_seg], ax
    mov cx, [chdr + 12]
    call read_block
    mov [data_seg], ax
    call close_file
    ; Every record: a known slot, its word count, pointers that are segment and offset pairs
    ; inside the data.
    mov es, [rec_seg]
    xor si, si
    mov word [cur_call], 0
.record:
    cmp si, [chdr + 10]
    je .counted
    inc word [cur_call]
    mov ax, [chdr + 10]
    sub ax, si
    cmp ax, 4
    jb .cut
    movzx bx, byte [es:si]
    cmp bx, SLOT_COUNT
    jae .bad_slot
    movzx cx, byte [es:si + 1]
    cmp cl, [slot_words + bx]
    jne .bad_words
    mov dx, cx
    shl dx, 1
    add dx, 4
    cmp ax, dx
    jb .cut
    ; Mask bits only below the last word, and no two neighbours.
    mov ax, [es:si + 2]
    mov dx, 0FFFFh
    jcxz .limit
    dec cx
    shl dx, cl
    inc cx
.limit:
    test dx, ax
    jnz .bad_mask
    mov dx, ax
    shl dx, 1
    test dx, ax
    jnz .bad_mask
    ; Each pointer's offset within the data.
    lea di, [si + 4]
.pointer:
    test ax, ax
    jz .next
    shr ax, 1
    jnc .skip_word
    mov dx, [es:di + 2]
    cmp dx, [chdr + 12]
    ja .bad_pointer
.skip_word:
    add di, 2
    jmp .pointer
.next:
    shl cx, 1
    add si, cx
    add si, 4
    jmp .record
.counted:
    mov ax, [cur_call]
    cmp ax, [chdr + 8]
    jne .bad_count
    mov [res_calls], ax
    shl ax, 2
    mov cx, ax
    jmp allocate_bytes_res

.bad_magic:
    mov dx, m_cl_magic
    jmp fail_file
.bad_sections:
    mov dx, m_cl_sections
    jmp fail_file
.bad_size:
    mov dx, m_cl_size
    jmp fail_file
.bad_count:
    call fail_file_start
    mov dx, m_cl_count1
    call print
    mov ax, [cur_call]
    call print_dec
    mov dx, m_cl_count2
    call print
    mov ax, [chdr + 8]
    call print_dec
    jmp fail_end
.cut:
    call fail_call_start
    mov dx, m_cut
    call print
    jmp fail_end
.bad_slot:
    push bx
    call fail_call_start
    mov dx, m_slot1
    call print
    pop ax
    call print_dec
    mov dx, m_slot2
    call print
    mov ax, SLOT_COUNT
    call print_dec
    jmp fail_end
.bad_words:
    push bx
    push cx
    call fail_call_start
    mov dx, m_words1
    call print
    pop ax
    call print_dec
    mov dx, m_words2
    call print
    pop bx
    mov ax, bx
    push bx
    call print_dec
    mov dx, m_words3
    call print
    pop bx
    movzx ax, byte [slot_words + bx]
    call print_dec
    jmp fail_end
.bad_mask:
    call fail_call_start
    mov dx, m_mask
    call print
    jmp fail_end
.bad_pointer:
    call fail_call_start
    mov dx, m_pointer
    call print
    jmp fail_end

; ---------------------------------------------------------------------------------------------
; The handshake: a far call to image offset 0 with a far pointer to the record.
handshake:
    mov byte [exit_code], EXIT_DRIVER
    mov ax, [chdr + 6]
    mov [record + 6], ax
    mov word [target], 0
    mov ax, [res_image_seg]
    mov [target + 2], ax
    mov [args], ds
    mov word [args + 2], record
    mov word [arg_count], 2
    mov word [cur_call], 0
    mov word [cur_slot], NO_SLOT
    call far_call
    mov ax, [ret_ax]
    mov [res_handshake], ax
    mov si, record
    mov di, res_record
    push ds
    pop es
    mov cx, 5
    rep movsw
    ; The entry table: 52 offsets inside the loaded image.
    mov ax, [record + 4]
    cmp ax, [res_image_seg]
    jne .bad_table
    mov [entry_seg], ax
    movzx eax, word [record + 2]
    mov [entry_off], ax
    add eax, 2 * SLOT_COUNT
    cmp eax, [load_bytes]
    ja .bad_table
    ret
.bad_table:
    mov word [cur_file], image_name
    mov dx, m_mz_table
    jmp fail_file

; Sets the far call target to slot BX of the entry table.
target_slot:
    mov [cur_slot], bx
    mov es, [entry_seg]
    mov di, [entry_off]
    shl bx, 1
    mov ax, [es:di + bx]
    mov [target], ax
    mov ax, [entry_seg]
    mov [target + 2], ax
    ret

; Replays every call of the list, keeping each one's AX and DX.
run_calls:
    mov word [rec_pos], 0
    mov word [call_index], 0
.call:
    mov ax, [call_index]
    cmp ax, [res_calls]
    je .done
    inc ax
    mov [cur_call], ax
    ; The record's words into args, the marked segment words pointing at the data.
    push ds
    pop es
    mov si, [rec_pos]
    push ds
    mov ds, [rec_seg]
    movzx bx, byte [si]
    movzx cx, byte [si + 1]
    mov dx, [si + 2]
    add si, 4
    mov di, args
    push cx
    rep movsw
    pop cx
    pop ds
    mov [rec_pos], si
    mov [arg_count], cx
    mov di, args
.relocate:
    test dx, dx
    jz .relocated
    shr dx, 1
    jnc .plain
    mov ax, [data_seg]
    mov [di], ax
.plain:
    add di, 2
    jmp .relocate
.relocated:
    call target_slot
    call far_call
    mov es, [res_seg]
    mov di, [call_index]
    shl di, 2
    mov ax, [ret_ax]
    mov [es:di], ax
    mov ax, [ret_dx]
    mov [es:di + 2], ax
    inc word [call_index]
    jmp .call
.done:
    ret

close_graphics:
    mov word [cur_call], 0
    mov word [arg_count], 0
    mov bx, 1                   ; CloseGraphics
    call target_slot
    jmp far_call

; ---------------------------------------------------------------------------------------------
; Calls [target] far with the [arg_count] words at args pushed in order, the first declared
; first. Keeps AX and DX of the result; ends the run if the callee broke the convention.
far_call:
    mov [saved_sp], sp
    mov cx, [arg_count]
    mov si, args
    jcxz .call
.push:
    lodsw
    push ax
    loop .push
.call:
    push ds
    pop es
    mov bp, BP_MARK
    call far [target]
    mov [cs:ret_ax], ax
    mov [cs:ret_dx], dx
    mov [cs:after_sp], sp
    mov [cs:after_ss], ss
    mov [cs:after_ds], ds
    mov [cs:after_bp], bp
    mov ax, cs
    mov ss, ax
    mov sp, [cs:saved_sp]
    mov ds, ax
    cld
    cmp [after_ss], ax
    jne .lost_ss
    mov dx, [saved_sp]
    cmp [after_sp], dx
    jne .popped
    cmp [after_ds], ax
    jne .lost_ds
    cmp word [after_bp], BP_MARK
    jne .lost_bp
    ret
.lost_ss:
    call fail_entry_start
    mov dx, m_kept_ss
    call print
    jmp fail_end
.lost_ds:
    call fail_entry_start
    mov dx, m_kept_ds
    call print
    jmp fail_end
.lost_bp:
    call fail_entry_start
    mov dx, m_kept_bp
    call print
    jmp fail_end
.popped:
    call fail_entry_start
    mov dx, m_removed1
    call print
    ; Removed = pushed bytes - (saved SP - SP after).
    mov ax, [arg_count]
    shl ax, 1
    sub ax, [saved_sp]
    add ax, [after_sp]
    call print_dec
    mov dx, m_removed2
    call print
    mov ax, [arg_count]
    shl ax, 1
    call print_dec
    jmp fail_end

; ---------------------------------------------------------------------------------------------
; The four planes, 128 KB each, into PLANES.BIN. CloseGraphics follows, whose mode set puts
; every register changed here back.
read_planes:
    mov word [cur_file], planes_name
    mov byte [exit_code], EXIT_FILE
    mov cx, 1000h
    call allocate
    mov [plane_seg], ax
    mov dx, planes_name
    call create_file
    mov dx, 3CEh
    mov ax, 050Fh               ; PR5 = 05h: the WD90C00 registers unlocked
    out dx, ax
    mov al, 0Bh                 ; PR1: the dual-bank bit cleared, PR0A maps the whole window
    out dx, al
    inc dx
    in al, dx
    and al, 0F7h
    out dx, al
    dec dx
    mov al, 05h                 ; Graphics Mode: read mode 0
    out dx, al
    inc dx
    in al, dx
    and al, 0F7h
    out dx, al
    dec dx
    xor bx, bx
.plane:
    mov al, 04h                 ; Read Map Select = plane BL
    mov ah, bl
    out dx, ax
    xor bh, bh                  ; PR0A: 00h, then 10h (4 KB granules)
.half:
    mov al, 09h
    mov ah, bh
    out dx, ax
    push bx
    push dx
    mov es, [plane_seg]
    xor di, di
    push ds
    mov ax, 0A000h
    mov ds, ax
    xor si, si
    mov cx, 8000h
    rep movsw
    pop ds
    mov ax, [plane_seg]
    mov ecx, 10000h
    call write_far
    pop dx
    pop bx
    add bh, 10h
    cmp bh, 20h
    jb .half
    inc bl
    cmp bl, 4
    jb .plane
    jmp close_file

write_out_data:
    mov word [cur_file], out_name
    mov byte [exit_code], EXIT_FILE
    mov dx, out_name
    call create_file
    mov ax, [data_seg]
    movzx ecx, word [chdr + 12]
    call write_far
    jmp close_file

write_results:
    mov word [cur_file], result_name
    mov byte [exit_code], EXIT_FILE
    mov dx, result_name
    call create_file
    mov ax, ds
    mov ecx, RESULT_HEAD_BYTES
    push word [res_seg]
    mov dx, result_head
    call write_near
    pop ax
    movzx ecx, word [res_calls]
    shl ecx, 2
    call write_far
    jmp close_file

; ---------------------------------------------------------------------------------------------
; DOS memory and files. Each ends the run with a message naming [cur_file] when DOS refuses.

; CX paragraphs -> AX segment.
allocate:
    mov bx, cx
    mov ah, 48h
    int 21h
    jc no_memory
    ret

; Room for AX and DX of every call: CX bytes.
allocate_bytes_res:
    call allocate_bytes
    mov [res_seg], ax
    ret

; CX bytes (at least one paragraph) -> AX segment.
allocate_bytes:
    add cx, 15
    shr cx, 4
    jnz allocate
    inc cx
    jmp allocate

; Zeroes CX paragraphs from segment AX.
zero_block:
    push ax
.more:
    jcxz .done
    mov bx, cx
    cmp bx, 800h
    jbe .part
    mov bx, 800h
.part:
    mov es, ax
    push cx
    push ax
    mov cx, bx
    shl cx, 3
    xor di, di
    xor ax, ax
    rep stosw
    pop ax
    pop cx
    add ax, bx
    sub cx, bx
    jmp .more
.done:
    pop ax
    ret

open_file:
    mov ax, 3D00h
    int 21h
    jc .fail
    mov [handle], ax
    ret
.fail:
    mov byte [exit_code], EXIT_FILE
    mov dx, m_cant_open
    jmp fail_file

create_file:
    mov ah, 3Ch
    xor cx, cx
    int 21h
    jc write_error
    mov [handle], ax
    ret

close_file:
    mov bx, [handle]
    mov ah, 3Eh
    int 21h
    ret

; EAX = the file's length; the position back at 0.
file_length:
    mov bx, [handle]
    mov ax, 4202h
    xor cx, cx
    xor dx, dx
    int 21h
    jc read_error
    push dx
    push ax
    xor edx, edx
    call seek
    pop eax
    ret

; To byte EDX of the file.
seek:
    mov bx, [handle]
    mov cx, dx
    shr edx, 16
    xchg cx, dx
    mov ax, 4200h
    int 21h
    jc read_error
    ret

; CX bytes into DS:DX.
read_exact:
    mov bx, [handle]
    mov ah, 3Fh
    int 21h
    jc read_error
    cmp ax, cx
    jne read_error
    ret

; The next CX bytes of the file in a block of their own: AX = its segment.
read_block:
    push cx
    call allocate_bytes
    pop cx
    push ax
    movzx ecx, cx
    xor dx, dx
    call read_exact_far
    pop ax
    ret

; ECX bytes from the file into AX:DX.
read_exact_far:
    mov byte [transfer_fn], 3Fh
    push ecx
    call transfer
    pop ecx
    ret

; ECX bytes from AX:0000 into the file.
write_far:
    xor dx, dx
; ECX bytes from AX:DX into the file.
write_near:
    mov byte [transfer_fn], 40h
; ECX bytes between the file and AX:DX by DOS function [transfer_fn], in chunks, each from the
; next 32 KB of the block.
transfer:
    mov [cur_seg], ax
.more:
    jecxz .done
    push ecx
    cmp ecx, CHUNK
    jbe .part
    mov ecx, CHUNK
.part:
    mov bx, [handle]
    mov ah, [transfer_fn]
    push ds
    mov ds, [cur_seg]
    int 21h
    pop ds
    jc .error
    cmp ax, cx
    jne .error
    add word [cur_seg], CHUNK / 16
    mov ax, cx
    pop ecx
    movzx eax, ax
    sub ecx, eax
    jmp .more
.done:
    ret
.error:
    cmp byte [transfer_fn], 3Fh
    je read_error
    jmp write_error

no_memory:
    mov byte [exit_code], EXIT_FILE
    mov dx, m_no_memory
    jmp fail
read_error:
    mov dx, m_read_error
    jmp fail_file
write_error:
    mov byte [exit_code], EXIT_FILE
    mov dx, m_write_error
    jmp fail_file

; ---------------------------------------------------------------------------------------------
; Messages. fail: "WDHOST: " and the message at DX, exit code AL. fail_file: the same with the
; name at [cur_file] first, exit code [exit_code]. The *_start routines print the head of a
; message that the caller completes before it jumps to fail_end.

fail:
    mov [exit_code], al
    push dx
    mov dx, m_prefix
    call print
    pop dx
    call print
    jmp fail_end

fail_file:
    push dx
    call fail_file_start
    pop dx
    call print
    jmp fail_end

fail_file_start:
    mov dx, m_prefix
    call print
    mov si, [cur_file]
    call print_z
    mov dx, m_colon
    jmp print

fail_call_start:
    call fail_file_start
    mov dx, m_call
    call print
    mov ax, [cur_call]
    jmp print_dec

; "WDHOST: the handshake", "WDHOST: call N (slot S)" or "WDHOST: CloseGraphics".
fail_entry_start:
    mov dx, m_prefix
    call print
    cmp word [cur_slot], NO_SLOT
    jne .entry
    mov dx, m_handshake
    jmp print
.entry:
    cmp word [cur_call], 0
    jne .call
    mov dx, m_close
    jmp print
.call:
    mov dx, m_call
    call print
    mov ax, [cur_call]
    call print_dec
    mov dx, m_slot_paren
    call print
    mov ax, [cur_slot]
    call print_dec
    mov dx, m_paren
    jmp print

fail_end:
    push cs
    pop ds
    mov dx, m_crlf
    call print
    mov al, [exit_code]
    mov ah, 4Ch
    int 21h

; Prints the $-terminated text at DS:DX.
print:
    mov ah, 09h
    int 21h
    ret

; Prints the zero-terminated text at DS:SI.
print_z:
    lodsb
    test al, al
    jz .done
    mov dl, al
    mov ah, 02h
    int 21h
    jmp print_z
.done:
    ret

; Prints AX in decimal.
print_dec:
    xor cx, cx
    mov bx, 10
.digit:
    xor dx, dx
    div bx
    push dx
    inc cx
    test ax, ax
    jnz .digit
.out:
    pop dx
    add dl, '0'
    mov ah, 02h
    int 21h
    loop .out
    ret

prog_end:

file_bytes  equ 32 + (prog_end - prog_start)
extra_paras equ 1000h - (prog_end - prog_start + 15) / 16
