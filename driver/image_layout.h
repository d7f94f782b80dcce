/* The fixed layout of the driver image, in one place for the C++ of both builds, the entry
 * stubs and the linker script, which include it through the C preprocessor: macros only.
 *
 * Code segment (WD_CODE_PARAGRAPHS paragraphs, padded to that size):
 *   0000h  a near jump to the handshake's stub
 *   0003h  far pointer to DescriptionText: offset, then segment (a load-time fix-up)
 *   0007h  the notice, ending CR LF "$"
 *   0080h  the EntryTable, 52 offsets of the entry stubs
 *   00E8h  the entry frame: the data segment word (a load-time fix-up) and the caller's
 *          registers, kept here while an entry runs on the driver's own stack
 *   0100h  53 entry stubs of 16 bytes: slot 0 to 51, then the handshake
 *   0450h  the code shared by the stubs, then the compiled routines
 *
 * Data segment (WD_DATA_BYTES bytes, right after the code segment):
 *   0000h  ColorCount, DescriptionText and the version text
 *   0060h  the driver's variables, one record with their load-time values
 *          then the constant tables of the compiled code
 *   end    the driver's private stack, WD_STACK_BYTES below the segment's end
 */
#ifndef WD_DRIVER_IMAGE_LAYOUT_H
#define WD_DRIVER_IMAGE_LAYOUT_H

#define WD_CODE_PARAGRAPHS 0x0C00
#define WD_DATA_BYTES 0x2400
#define WD_STACK_BYTES 0x0800

#define WD_HEAD_JUMP 0x0000
#define WD_HEAD_DESCRIPTION_PTR 0x0003
#define WD_HEAD_NOTICE 0x0007
#define WD_ENTRY_TABLE 0x0080

/* The entry frame, code-segment words. */
#define WD_FRAME_DATA_SEG 0x00E8
#define WD_FRAME_HOST_SS 0x00EA
#define WD_FRAME_HOST_ESP 0x00EC /* four bytes */
#define WD_FRAME_HOST_DS 0x00F0
#define WD_FRAME_HOST_ES 0x00F2
#define WD_FRAME_HOST_FS 0x00F4
#define WD_FRAME_HOST_GS 0x00F6
#define WD_FRAME_RESULT_AX 0x00F8
#define WD_FRAME_RESULT_DX 0x00FA
#define WD_FRAME_STUB 0x00FC
#define WD_FRAME_END 0x0100

/* Stub k serves slot k; the last one, WD_HANDSHAKE_STUB, the handshake. Within a stub, the far
 * return that removes the slot's arguments sits at WD_STUB_RETURN. */
#define WD_STUB_BASE 0x0100
#define WD_STUB_STRIDE 16
#define WD_STUB_COUNT 53
#define WD_HANDSHAKE_STUB 52
#define WD_STUB_RETURN 12
#define WD_STUBS_END (WD_STUB_BASE + WD_STUB_COUNT * WD_STUB_STRIDE)

#define WD_DATA_COLOR_COUNT 0x0000
#define WD_DATA_DESCRIPTION 0x0010
#define WD_DATA_VERSION 0x0040
#define WD_DATA_VARIABLES 0x0060

#endif
