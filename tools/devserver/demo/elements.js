// The element library window's demo: its own unsaved work, a save, and a page failure on request.
"use strict";

const elements = ["Corp bază 600", "Corp suspendat 800", "Sertar 450", "Raft 300"];
const question = "Ai modificări nesalvate. Închizi fără să le salvezi?";
const status = (text) => (document.getElementById("status").textContent = text);

async function report() {
  const edited = [...document.querySelectorAll("#elements input:checked")].map((box) => `„${box.value}”`);
  try {
    await demo.invoke("shell_set_unsaved", { question, items: edited, dialog: false });
    status(edited.length ? `unsaved: ${edited.join(", ")}` : "nothing unsaved");
  } catch (rejection) {
    status(`shell_set_unsaved failed: ${demo.describe(rejection)}`);
  }
}

function render() {
  const host = document.getElementById("elements");
  host.replaceChildren(
    ...elements.map((name) => {
      const label = document.createElement("label");
      label.className = "row";
      const box = Object.assign(document.createElement("input"), { type: "checkbox", value: name });
      box.addEventListener("change", report);
      label.append(box, ` edited: ${name}`);
      return label;
    }),
  );
}

async function saveSheet() {
  const data = demo.base64(elements.join("\n") + "\n");
  try {
    const names = await demo.invoke("shell_save_files", { files: [{ name: "elemente.txt", data }] });
    status(names.length ? `saved: ${names.join(", ")}` : "nothing saved (cancelled)");
  } catch (rejection) {
    status(`save failed: ${demo.describe(rejection)}`);
  }
}

// Editing the first element from the keyboard, the way a test or a hurried user would.
function editFirst() {
  const box = document.querySelector("#elements input");
  box.checked = true;
  report();
}

function discard() {
  for (const box of document.querySelectorAll("#elements input")) box.checked = false;
  report();
}

const fail = () => window.location.assign("/app/broken");

render();
demo.onClick("save-sheet", saveSheet);
demo.onClick("discard", discard);
demo.onClick("fail", fail);
demo.shortcuts({ 1: saveSheet, u: editFirst, c: discard, f: fail });
